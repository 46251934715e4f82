// The caller service: a call the system places itself, from the ringing of
// the target to the hand-over that its mode asks for.
#include "services/caller.h"

#include <climits>
#include <ctime>
#include <set>

#include "bus/call_state_messages.h"
#include "bus/dialog_timer_messages.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/call_service.h"
#include "callcontrol/calls.h"
#include "callcontrol/co_lines.h"
#include "callcontrol/dial_plan.h"
#include "callcontrol/extcall.h"
#include "callcontrol/extension_settings.h"
#include "callcontrol/phrases.h"
#include "callcontrol/registration_queries.h"
#include "callcontrol/ring_extension.h"
#include "callcontrol/routing.h"
#include "callcontrol/trunk_numbers.h"
#include "callcontrol/voicemail_entries.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/time_zones.h"
#include "foundation/clock.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/timezone.h"
#include "services/attendant.h"
#include "sip/call_id.h"
#include "sip/status_codes.h"
#include "sip/uri.h"

namespace {

void note(int level, const str& text) {
  if (log_enabled(log_app, level)) log_write(log_app, level, text, str::null);
}

// Index order is account, wait, text3, text4, text5, flag. The constructor and the value arrays in
// write_back and on_response rely on the same order.
const str* const var_columns[6] = {&col_ivr_var1, &col_ivr_var2, &col_ivr_var3,
                                   &col_ivr_var4, &col_ivr_var5, &col_ivr_var6};

// Added to the status code on_response sends to the losing forks: 487 goes out as 1487.
constexpr int state_code_elsewhere = 1000;

str tapi_text(int account, const str& note_text) {
  return str::format("%d %s", account, &note_text);
}

}  // namespace

void local_hour_minute(const str& zone_name, int& hour, int& minute) {
  int offset = 0, year = 0, weekday = 0, month = 0, day = 0, second = 0;
  time_t now = now_seconds();
  // Minus one marks "not filled in"; if it is still there after the zone lookup, UTC is used.
  hour = minute = -1;
  zone_local_time(unsigned(now), zone_name, offset, year, weekday, month, day,
                  hour, minute, second);
  if (hour < 0) {  // no zone known at all: UTC
    struct tm utc;
    gmtime_r(&now, &utc);
    hour = utc.tm_hour;
    minute = utc.tm_min;
  }
}

// The hour carry is taken before the minutes are reduced, and the day wraps last: 23:58 plus 5
// gives minute 63, hour 24, then "0:3". Expects minutes that are not negative.
str clock_text_after(int hour, int minute, int add_minutes) {
  minute += add_minutes;
  hour += minute / 60;
  minute %= 60;
  hour %= 24;
  return str::format("%d:%d", hour, minute);
}

// Each event builds a new object from the row. The texts read here are kept in loaded_mode and
// loaded_vars, so write_back can tell what changed.
caller::caller(const str& k) : key(k) {
  row = call_find(key);
  if (!row) {
    if (log_enabled(log_app, 0))
      log_write(log_app, 0, str::format("Caller: Cannot find call %s", &key),
                str::null);
    return;
  }
  loaded_mode = calls.get(row, col_ivr_state);
  for (int i = 0; i < 6; i++) loaded_vars[i] = calls.get(row, *var_columns[i]);
  mode = loaded_mode;
  account = loaded_vars[0].to_int();
  wait = loaded_vars[1].to_int();
  text3 = loaded_vars[2];
  text4 = loaded_vars[3];
  text5 = loaded_vars[4];
  flag = loaded_vars[5] == str::t;
  str restart = calls.get(row, col_ivr_files);
  // Present once place_call has started an outside call; on_reject needs both parts to try another
  // route.
  if (!restart.empty()) {
    preference = restart.field(0, ' ').to_int();
    target = restart.field_rest(1, ' ');
  }
}

caller::~caller() { write_back(); }

void caller::write_back() {
  // The row may have been deleted while this object still holds its number.
  if (!row || !calls.row_exists(row)) return;
  str values[6] = {str(account, 1), str(wait, 1), text3,
                   text4,           text5,        flag ? str::t : str::f};
  bool changed = false;
  if (mode != loaded_mode) {
    calls.set(row, col_ivr_state, mode, false, false);
    // The loaded copies follow each write, so the destructor's later call writes only what changed
    // after this one.
    loaded_mode = mode;
    changed = true;
  }
  for (int i = 0; i < 6; i++) {
    if (values[i] == loaded_vars[i]) continue;
    calls.set(row, *var_columns[i], values[i], false, false);
    loaded_vars[i] = values[i];
    changed = true;
  }
  if (changed) calls.save_row(row, true);
}

// Fills the row first and then builds the object from it, so the account reaches the member
// through ivr_var1. If no row could be created, the object has row 0 and its starters do nothing.
// Copying is deleted, so the result must be returned directly as a temporary.
caller caller::create(int account, const str& from, const str& to) {
  str id = make_call_id();
  int r = call_create(id, from, to, false, str());
  if (r) {
    int domain = user_domain(account);
    calls.set(r, col_ivr_state, str(), false, false);
    calls.set(r, col_ivr_var1, str(account, 1), false, false);
    for (int i = 1; i < 6; i++)
      calls.set(r, *var_columns[i], str(), false, false);
    calls.set(r, col_domain, str(domain, 1), false, false);
    calls.set(r, col_cdr_callid, id, false, false);
    calls.set(r, col_from, from, false, false);
    calls.set(r, col_lang, account_audio_language(account, domain), false,
              false);
    calls.set(r, col_to, to, true, false);
    set_call_extension(r, 0, c_type_caller);
  }
  return caller(id);
}

void caller::end_call() {
  hangup_call(row, sip_request_terminated, c_request_terminated);
  // Keeps the destructor from writing to the ended call.
  row = 0;
}

// Common end of all starters, which set their own members beforehand. The state is written before
// ringing because place_call may give the row away and set row to 0, after which the destructor
// writes nothing.
void caller::start(const str& mode_name, const str& to_ring,
                   const str& tapi_note) {
  if (!row) return;
  mode = mode_name;
  text3 = to_ring;
  write_back();
  if (!place_call(to_ring, tapi_note)) end_call();
}

// The flag makes on_dtmf exchange From and To before the attendant takes the call.
void caller::start_camp(const str& to_ring, bool f, int w) {
  flag = f;
  wait = w;
  start(str("camp"), to_ring, str());
}
void caller::start_mwi(const str& to_ring, int w) {
  wait = w;
  start(str("mwi"), to_ring, str());
}
// Here text5 is the second number, which is routed once the answering party presses 1.
void caller::start_click_to_dial(const str& to_ring, const str& t5,
                                 const str& tapi_note, int w) {
  text5 = t5;
  wait = w;
  start(str("c2d"), to_ring, tapi_note);
}
void caller::start_click_to_dial2(const str& to_ring, const str& t5,
                                  const str& tapi_note, int w) {
  text5 = t5;
  wait = w;
  start(str("c2d2"), to_ring, tapi_note);
}
void caller::start_c2c(const str& to_ring, const str& t5, int w) {
  text5 = t5;
  wait = w;
  start(str("c2c"), to_ring, str());
}
void caller::start_wakeup(const str& to_ring, const str& t5, int w) {
  text5 = t5;
  wait = w;
  start(str("wakeup"), to_ring, str());
}
// For hand_over_callback, text5 holds the account the call is set to, and text4 the account whose
// alias is put into ivr_var1.
void caller::start_callback(const str& to_ring, const str& t5, const str& t4,
                            const str& tapi_note, int w) {
  text5 = t5;
  text4 = t4;
  wait = w;
  start(str("cb"), to_ring, tapi_note);
}

// A number that matches no account in the domain goes to the external-call service; otherwise the
// account's phones are rung. True can also mean the call was handed on and row is now 0, so
// callers must test row again.
bool caller::place_call(const str& to_ring, const str& tapi_note) {
  if (!row) return false;
  int domain = user_domain(account);
  int called = find_account(domain, to_ring, false);
  if (!called) {
    int reached = INT_MIN;
    int result = extcall::start(row, account, to_ring, str(), INT_MIN, reached);
    // The call now belongs to the routing, so success is reported; false would make start() end
    // it.
    if (result == extcall_routed) {
      row = 0;
      return true;
    }
    if (result != extcall_started) return false;
    target = to_ring;
    preference = reached;
    // Stored directly because write_back does not cover target and preference.
    calls.set(row, col_ivr_files, str::format("%d %s", reached, &to_ring), true,
              false);
    int other = call_find_other_leg(row);
    if (!tapi_note.empty() && other)
      calls.set(other, col_tapi, tapi_text(account, tapi_note), true, false);
    return true;
  }
  std::set<int> phones = user_registrations(cfr_target(called), str());
  if (phones.empty()) return false;
  // Checked before ringing, so a full extension counts as a failed start.
  if (!extension_has_free_line(called, false)) return false;
  std::set<int> legs = call_extension(
      phones, row, key, calls.get(row, col_to), calls.get(row, col_from), 0,
      called, false, str(), get_extension_setting(account, col_picture), true);
  if (!tapi_note.empty())
    for (int leg : legs)
      calls.set(leg, col_tapi, tapi_text(account, tapi_note), true, false);
  return !legs.empty();
}

// Joins the pieces with single spaces and skips empty ones. Modes without a branch, such as
// "c2d2", give an empty list.
str caller::prompt_files() {
  str list;
  auto add = [&](const str& piece) {
    if (piece.empty()) return;
    if (!list.empty()) list += ' ';
    list += piece;
  };
  if (mode == "camp") {
    add(str("$a/aa_extension.wav"));
    add(spell_digits(user_alias_name(account)));
    add(str("$a/aa_now_available.wav"));
    add(bi_space5);
  } else if (mode == "mwi") {
    add(str("$a/mb_your_mailbox.wav"));
    add(bi_space5);
  } else if (mode == "c2d") {
    add(str("$a/aa_clickdial.wav"));
    add(say_phone_number(text5));
    add(c_press1);
    add(bi_space5);
  } else if (mode == "c2c") {
    add(str("$a/co_welcome_conference.wav"));
    add(str("$a/co_join.wav"));
    add(bi_space5);
  } else if (mode == "cb") {
    // No spoken prompt: when the media ends, on_media_end hands the call over without waiting for
    // a key.
    add(bi_space2);
  } else if (mode == "wakeup") {
    int hour = 0, minute = 0;
    local_hour_minute(account_time_zone(account), hour, minute);
    add(str("$a/wk_call.wav"));
    add(bi_space);
    add(str("$a/wk_curr_time.wav"));
    // Zero added minutes formats the current time; without a row there is no language to read.
    add(say_time(clock_text_after(hour, minute, 0),
                 row ? calls.get(row, col_lang) : str()));
    add(bi_space);
    add(str("$a/wk_snooze.wav"));
    add(press_digit_prompt(1));
    add(bi_space5);
  }
  return list;
}

// Moves the whole call onto the answering leg: the other forks are ended, state, mode and language
// are copied, and the original row is deleted. Later events therefore load their object by the
// leg's own Call-ID, not by this key.
void caller::on_response(const call_event& event) {
  int leg = call_find(event.call_id);
  if (!leg || !row) return;
  for (int fork : calls.select(col_reference, key, INT_MAX, 0, false)) {
    if (fork == leg) continue;
    send_set_dialog_state(calls.get(fork, col_id), str(), false, false, str(),
                          false, sip_request_terminated + state_code_elsewhere,
                          c_request_terminated, str());
  }
  int primary = call_find_primary(leg);
  calls.set(leg, col_cdr_callid, calls.get(primary, col_cdr_callid), false,
            false);
  // Detaches the leg from the original call, so it is no longer found as one of its forks.
  calls.set(leg, col_reference, str(), false, false);
  str values[6] = {str(account, 1), str(wait, 1), text3,
                   text4,           text5,        flag ? str::t : str::f};
  for (int i = 0; i < 6; i++)
    calls.set(leg, *var_columns[i], values[i], false, false);
  calls.set(leg, col_ivr_state, mode, false, false);
  calls.set(leg, col_lang, calls.get(row, col_lang), true, false);
  set_call_extension(leg, 0, c_type_caller);

  // Must be built before the row is deleted, as the wake-up prompt reads the language from it.
  str list = mode == "c2d2" ? str() : prompt_files();
  release_co_line(row);
  calls.delete_row(row);
  row = 0;

  str leg_key = calls.get(leg, col_id);
  // The wait is in seconds and the timer in milliseconds: 30 becomes 30000. It runs from the
  // answer, and on_dtmf clears it.
  send_set_dialog_timeout(leg_key, str(wait * 1000, 1), mode, str());
  // No key press is asked for, so the second number is routed straight away.
  if (mode == "c2d2") {
    call_set_state(leg, c_idle, false);
    route_call(account, leg,
               make_sip_uri(text5, user_domain(account)).to_string(), str());
    return;
  }
  send_set_dialog_state(leg_key, list, true, mode == "cb", str(), true, sip_ok,
                        c_ok, str());
}

void caller::on_reject(int code, const call_event& event, const str&) {
  int leg = call_find(event.call_id);
  if (!leg || !row) return;
  int trunk = calls.get(leg, col_trunk).to_int();
  // Only an outside call has both a trunk and a stored target. The retry passes the preference
  // reached so far, where the first attempt passed INT_MIN.
  if (trunk && !target.empty() && trunk_failover_allowed(trunk, code)) {
    int reached = preference;
    int result =
        extcall::start(row, account, target, str(), preference, reached);
    if (result == extcall_routed) {
      row = 0;
      return;
    }
    if (result == extcall_started) {
      // Saved for the next rejection, which is handled by a new object.
      preference = reached;
      calls.set(row, col_ivr_files, str::format("%d %s", reached, &target),
                true, false);
      return;
    }
  }
  // The rejecting leg is still counted, so 1 means it was the last; with three forks the first
  // rejection leaves the others ringing.
  if (calls.count(col_reference, key) != 1) return;
  note(6, str("Caller: Called party rejected"));
  hangup_referencing_calls(key);
  release_co_line(row);
  calls.delete_row(row);
  row = 0;
}

void caller::on_timeout() {
  note(6, str("Caller: No answer from called party, hanging up"));
  end_call();
}

void caller::on_media_end() {
  if (mode == "cb") hand_over_callback();
}

void caller::swap_parties() {
  str from = calls.get(row, col_from);
  calls.set(row, col_from, calls.get(row, col_to), false, false);
  calls.set(row, col_to, from, true, false);
}

// Order matters: members are written first, then row is cleared, and only then does ivr_var1 get
// the alias. With row still set, the destructor would write against a row that now belongs to the
// external-call service.
void caller::hand_over_callback() {
  if (!row) return;
  write_back();
  int r = row;
  row = 0;
  set_call_extension(r, text5.to_int(), c_type_extcall);
  calls.set(r, col_ivr_var1, user_alias_name(text4.to_int()), true, false);
  extcall(key).ask_number();
}

void caller::on_dtmf(const str& digit) {
  if (digit.length() != 1) {
    if (log_enabled(log_app, 0))
      log_write(log_app, 0,
                str::format("Caller: Received unknown DTMF %s", &digit),
                str::null);
    return;
  }
  // Cleared through the key, so it works even when the row was not found.
  send_clear_dialog_timeout(key);
  if (!row) return;
  char k = char(digit[0]);
  if (mode == "cb") {
    hand_over_callback();
  } else if (mode == "camp" && k == '1') {
    // The attendant loads the call by its key, so the row must be fully written and retyped before
    // it enters.
    write_back();
    set_call_extension(row, 0, c_type_attendant);
    if (flag) swap_parties();
    row = 0;
    attendant(key).enter(user_alias_name(account), false);
  } else if (mode == "camp" && k == '2') {
    end_call();
  } else if (mode == "mwi" && k == '1') {
    write_back();
    // The number is kept locally because row is cleared before the mailbox takes over.
    int r = row;
    row = 0;
    set_call_extension(r, account, c_type_mailbox);
    voicemail_calls.set_diversion(r, account, str("follow-me"));
    voicemail_calls.mailbox_start(key, true);
  } else if ((mode == "c2d" || mode == "c2c") && k == '1') {
    write_back();
    int r = row;
    row = 0;
    // Only click-to-dial goes back to idle before routing; "c2c" keeps its state.
    if (mode == "c2d") call_set_state(r, c_idle, false);
    route_call(account, r,
               make_sip_uri(text5, user_domain(account)).to_string(), str());
  } else if (mode == "wakeup" && k == '1') {
    // Snooze: stores a wake-up time five minutes from now in the account's zone, then ends this
    // call. Pressed at 7:58 it stores "8:3".
    int hour = 0, minute = 0;
    local_hour_minute(account_time_zone(account), hour, minute);
    set_extension_setting(account, col_wakeup,
                          clock_text_after(hour, minute, 5));
    end_call();
  }
}
