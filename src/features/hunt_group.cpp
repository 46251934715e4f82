#include "features/hunt_group.h"

#include "bus/call_state_messages.h"
#include "bus/dialog_timer_messages.h"
#include "callcontrol/call_columns.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/call_service.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/extcall.h"
#include "callcontrol/registration_queries.h"
#include "callcontrol/ring_extension.h"
#include "callcontrol/routing.h"
#include "callcontrol/service_entries.h"
#include "callcontrol/trunk_numbers.h"
#include "config/account_lookups.h"
#include "config/global_number.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "features/hunt_call_variable.h"
#include "features/service_flags.h"
#include "features/service_rules.h"
#include "features/timer_length.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "sip/name_addr.h"
#include "sip/status_codes.h"
#include "sip/uri.h"

namespace {

const str state_stage0("stage0");
const str state_stage1("stage1");
const str state_stage2("stage2");
const str state_stage3("stage3");
const str timer_next_hunt("next_hunt");
const str prompt_noise("$m/noise.wav");
const str prompt_ringback("$t/ringback.wav");
const str flag_always("#t");
const str book_black("black");
const str default_stage_seconds("10");
constexpr int ms_per_second = 1000;
constexpr int most_members_expected = 3;

void note(int level, const str& text) {
  if (log_enabled(log_app, level)) log_write(log_app, level, text, str::null);
}

// The call type a member's account type hands the call to; null when the
// type has no service of its own.
const str* service_call_type(const str& account_type) {
  struct pair {
    const str& account;
    const str& call;
  };
  static const pair types[] = {
      {t_attendants, c_type_attendant}, {t_callingcards, c_type_extcall},
      {t_hunts, c_type_hunt},           {t_conferences, c_type_conference},
      {t_hoots, c_type_hoot},           {t_acds, c_type_acd},
      {t_srvflags, c_type_srvflag},     {t_ivrnodes, c_type_ivrnode},
  };
  for (const pair& p : types)
    if (account_type == p.account) return &p.call;
  return nullptr;
}

// The hunts row of the group account.
int hunts_row(int account) { return users.get(account, col_id).to_int(); }

// The duration text of a stage: the column when it is a number, else 10 s.
str stage_duration(const str& text) {
  return text.is_number() ? text : default_stage_seconds;
}

}  // namespace

bool hunt_member_available(int account) {
  if (get_extension_setting(account, col_dnd) == str::t) return false;
  return get_extension_setting(account, col_cfa).empty();
}

hunt_group::hunt_group(const str& k) : key(k) {
  row = call_find(key);
  if (!row) {
    note(0, str::format("Hunt: Cannot find call %s", &key));
    return;
  }
  account = calls.get(row, col_ivr_user).to_int();
  domain = user_domain(account);
  state = loaded_state = calls.get(row, col_ivr_state);
  files = loaded_files = calls.get(row, col_ivr_files);
  ivr_var1 = loaded_var1 = calls.get(row, col_ivr_var1);
}

hunt_group::~hunt_group() {
  if (!row || calls.get(row, col_id) != key) return;
  write_changed_call_columns(row,
                             {{col_ivr_state, state, loaded_state},
                              {col_ivr_files, files, loaded_files},
                              {col_ivr_var1, ivr_var1, loaded_var1}},
                             false);
}

void hunt_group::ringing_notice(const str& prompt) {
  send_set_dialog_state(key, prompt, true, false, str::null, true,
                        sip_session_progress, c_ringing, str::null);
}

void hunt_group::start() {
  if (!row) return;
  hangup_referencing_calls(key);
  ringing_notice(prompt_noise);

  str caller = name_addr(calls.get(row, col_from)).get_uri().user();
  str number = to_global_number(domain, caller);
  if (!caller.empty() &&
      service_rules.adrbook_type(0, number, domain) == book_black) {
    note(5, str::format("Hunt: Caller %s is on black list, dropping the call",
                        &number));
    hangup_call(row, sip_busy_here, c_black_listed);
    row = 0;
    return;
  }

  int hunt = hunts_row(account);
  str flags = hunts.get(hunt, col_flag);
  str nights = hunts.get(hunt, col_night);
  for (int i = 0;; ++i) {
    str flag = flags.word(i, str::space);
    str night = clean_phone_number(domain, nights.word(i, str::space));
    if (flag.empty() || night.empty()) break;
    bool on = false;
    if (flag.equals_nocase(flag_always)) {
      on = true;
    } else {
      int service_flag = find_account(domain, flag, false);
      if (users.get(service_flag, col_type) != t_srvflags) {
        note(3, str::format("Account %s is not a Service Flag", &flag));
        continue;
      }
      on = service_flag_state(service_flag) == str::t;
    }
    if (on) {
      note(8, str("Hunt group: Night service"));
      route_to(night);
      return;
    }
  }
  state = state_stage0;
  next_stage();
}

void hunt_group::route_to(const str& word) {
  str destination = make_sip_uri(word, domain).to_string();
  int r = row;
  row = 0;
  route_call(account, r, destination, calls.get(r, col_to));
}

void hunt_group::next_stage() {
  if (!row) return;
  if (check_redirection_loop(row)) {
    hangup_call(row, sip_loop_detected, c_loop_detected);
    row = 0;
    return;
  }
  str alias = user_alias_name(account);
  note(7, str::format("Hunt Group %s: Moving to next stage", &alias));
  int hunt = hunts_row(account);
  str melody = hunts.get(hunt, col_melody);
  const str* new_list = nullptr;
  const str* old_list = nullptr;
  const str* duration = nullptr;
  const str* next = nullptr;
  if (state == state_stage0) {
    new_list = &col_st1_ext, duration = &col_st1_dur, next = &state_stage1;
  } else if (state == state_stage1) {
    new_list = &col_st2_ext, old_list = &col_st1_ext;
    duration = &col_st2_dur, next = &state_stage2;
  } else if (state == state_stage2) {
    new_list = &col_st3_ext, old_list = &col_st2_ext;
    duration = &col_st3_dur, next = &state_stage3;
  } else if (state == state_stage3) {
    str word = hunts.get(hunt, col_st4_ext).word(0, str::lws);
    str destination = clean_phone_number(domain, word);
    if (destination.empty()) {
      note(6, str("Hunt: Last stage, no destination"));
      hangup_call(row, sip_request_terminated, c_request_terminated);
      row = 0;
      return;
    }
    hangup_referencing_calls(key);
    route_to(destination);
    return;
  } else {
    note(6, str::format("Hunt: Unknown state %s", &state));
    return;
  }
  switch_members(hunts.get(hunt, *new_list),
                 old_list ? hunts.get(hunt, *old_list) : str(),
                 stage_duration(hunts.get(hunt, *duration)), melody);
  if (!row) return;
  state = *next;
  if (!stage_pending()) next_stage();
}

std::set<int> hunt_group::member_set(const str& list) const {
  std::set<int> members;
  for (int i = 0;; ++i) {
    str word = list.word(i, str::lws);
    if (word.empty()) break;
    int member = find_account(domain, word, false);
    if (member) {
      members.insert(member);
      continue;
    }
    str name = domain_name(domain);
    note(5, str::format("Hunt Group: Extension %s cannot be found in domain %s",
                        &word, &name));
  }
  return members;
}

void hunt_group::switch_members(const str& new_list, const str& old_list,
                                const str& duration, const str& melody) {
  send_clear_dialog_timeout(key);
  std::set<int> joining = member_set(new_list);
  std::set<int> leaving = member_set(old_list);
  row_set legs = calls.select(col_reference, key, table::all, 0, false);
  // Members of both lists whose leg still rings keep it; one that could
  // not be rung before is rung now.
  for (auto it = leaving.begin(); it != leaving.end();) {
    if (!joining.count(*it)) {
      ++it;
      continue;
    }
    if (calls.find2(col_reference, key, col_extension, str(*it, 1)))
      joining.erase(*it);
    it = leaving.erase(it);
  }
  for (int leg : legs)
    if (calls.row_exists(leg) &&
        leaving.count(calls.get(leg, col_extension).to_int()))
      hangup_call(leg, sip_request_terminated, c_request_terminated);
  if (int(joining.size()) > most_members_expected) {
    str alias = user_alias_name(account);
    note(3, str::format("Hunt group %s wants to add %d members", &alias,
                        int(joining.size())));
  }
  for (auto it = joining.begin(); it != joining.end();) {
    str type = users.get(*it, col_type);
    if (type == t_extensions) {
      ++it;
      continue;
    }
    if (hand_over(*it, type)) return;
    it = joining.erase(it);
  }
  int rung = ring_members(joining, melody);
  str alias = user_alias_name(account);
  note(7, str::format("Hunt group %s called %d registrations", &alias, rung));
  int seconds = 0;
  if (row_timer_seconds(duration, seconds))
    send_set_dialog_timeout(key, str(seconds * ms_per_second, 1),
                            timer_next_hunt, str());
}

bool hunt_group::hand_over(int member, const str& type) {
  const str* call_type = service_call_type(type);
  const service_entries* service =
      call_type ? find_service_entries(*call_type) : nullptr;
  bool own_start = call_type == &c_type_hunt || call_type == &c_type_extcall;
  if (!call_type || (!own_start && !(service && service->start))) {
    note(5, str::format("Hunt Group: Cannot switch to type %s", &type));
    return false;
  }
  note(8, str::format("Hunt Group: Stage found extension type %s", &type));
  hangup_referencing_calls(key);
  handed_over = true;
  set_call_extension(row, member, *call_type);
  // The other service owns the row from here on.
  row = 0;
  if (call_type == &c_type_hunt)
    hunt_group(key).start();
  else if (call_type == &c_type_extcall)
    extcall(key).start_card(str());
  else
    service->start(key, 0, call_type == &c_type_attendant);
  return true;
}

int hunt_group::ring_members(const std::set<int>& members, const str& melody) {
  int hunt = hunts_row(account);
  str from = hunt_call_variable(row, hunts.get(hunt, col_display),
                                hunts.get(hunt, col_from_header));
  str to = calls.get(row, col_to);
  bool secure = calls.get(row, col_secure) == str::t;
  int rung = 0;
  for (int member : members) {
    if (!hunt_member_available(member) ||
        !extension_has_free_line(member, false))
      continue;
    std::set<int> phones = user_registrations(cfr_target(member), str());
    if (phones.empty()) continue;
    call_extension(phones, row, key, from, to, 0, member, secure, melody, str(),
                   false);
    rung += int(phones.size());
  }
  return rung;
}

bool hunt_group::stage_pending() const {
  if (calls.find(col_reference, key)) return true;
  return handed_over;
}

void hunt_group::on_ringing(const call_event&) {
  if (!row) return;
  call_set_state(row, c_alerting, false);
  ringing_notice(prompt_ringback);
  call_set_stat_state(row, stat_ringing);
}

bool hunt_group::on_connected(const call_event&) {
  if (!row) return false;
  if (state == c_connected) {
    note(3, str("Hunt: Call already connected"));
    return false;
  }
  send_clear_dialog_timeout(key);
  state = c_connected;
  call_set_stat_state(row, stat_talking);
  return true;
}

void hunt_group::on_error(int code, const call_event& event) {
  int leg = call_find(event.call_id);
  if (!row || !leg) return;
  int members = calls.count(col_reference, key);
  note(6, str::format("Hunt member returns error code[%d] (%d members)", code,
                      members));
  if (members != 1) return;
  // The failed leg goes first, so that the next stage sees no leg ringing:
  // its member is rung again when listed there, and a stage that rings
  // nobody passes at once.
  hangup_call(leg, sip_request_terminated, c_request_terminated);
  next_stage();
}

void hunt_group::on_media_end() {}
void hunt_group::on_dtmf(const str&) {}

void hunt_group::on_timeout(const str& name) {
  if (name == timer_next_hunt && state != c_connected) next_stage();
}
