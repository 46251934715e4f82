#include "features/paging.h"

#include <set>

#include "bus/call_state_messages.h"
#include "bus/media_path_messages.h"
#include "bus/outgoing_dialog_messages.h"
#include "callcontrol/call_columns.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/new_calls.h"
#include "callcontrol/registration_queries.h"
#include "callcontrol/ring_extension.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "features/service_rules.h"
#include "foundation/constants.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/wildcard.h"
#include "media/codecs/codec_registry.h"
#include "sip/call_id.h"
#include "sip/name_addr.h"
#include "sip/status_codes.h"

namespace {

const str state_invite("invite");
const str state_no_member("no_member");
const str mode_multicast("multicast");
const str prompt_noise("$m/noise.wav");
const str prompt_ringback("$t/ringback.wav");
const str prompt_busy("$a/aa_busy_callback.wav");
const str media_prefix("ip:");
const str leg_separator("\t");
constexpr int highest_port = 65535;
constexpr int highest_payload_type = 127;

void note(int level, const str& text) {
  if (log_enabled(log_app, level)) log_write(log_app, level, text, str::null);
}

// A decimal number of at most five digits within 1 .. highest, else -1.
int small_number(const str& text, int lowest, int highest) {
  if (text.empty() || text.length() > 5) return -1;
  int value = 0;
  for (int i = 0; i < text.length(); ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value < lowest || value > highest ? -1 : value;
}

bool valid_ipv6(const str& host) {
  if (host.empty()) return false;
  for (int i = 0; i < host.length(); ++i) {
    unsigned char c = host[i];
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
               (c >= 'A' && c <= 'F');
    if (!hex && c != ':' && c != '.') return false;
  }
  return ip_from_text(host).length() == 16;
}

}  // namespace

bool valid_media_destination(const str& text) {
  str host, rest;
  if (text.length() > 0 && text[0] == '[') {
    int close = text.find(str("]"));
    if (close < 0) return false;
    host = text.substr(1, close - 1);
    if (!valid_ipv6(host)) return false;
    rest = text.substr(close + 1);
    if (rest.length() == 0 || rest[0] != ':') return false;
    rest = rest.substr(1);
  } else {
    int colon = text.find(str(":"));
    if (colon < 0) return false;
    host = text.left(colon);
    if (!is_ipv4_text(host) || host[0] == '.' || host.contains('\0'))
      return false;
    rest = text.substr(colon + 1);
  }
  int colon = rest.find(str(":"));
  str port = colon < 0 ? rest : rest.left(colon);
  if (small_number(port, 1, highest_port) < 0) return false;
  if (colon < 0) return true;
  int payload = small_number(rest.substr(colon + 1), 0, highest_payload_type);
  return payload >= 0 && codec_from_payload(payload) >= 0;
}

bool paging_permitted(const str& permission, int caller) {
  if (permission == "*") return true;
  if (caller <= 0) return false;
  str alias = user_alias_name(caller);
  for (int i = 0;; ++i) {
    str pattern = permission.word(i, str::lws);
    if (pattern.empty()) return false;
    if (wildcard_match(alias, pattern)) return true;
  }
}

paging::paging(const str& k) : key(k) {
  row = call_find(key);
  if (!row) {
    note(0, str::format("Paging: Cannot find call %s", &key));
    return;
  }
  account = calls.get(row, col_ivr_user).to_int();
  state = loaded_state = calls.get(row, col_ivr_state);
  files = loaded_files = calls.get(row, col_ivr_files);
  ivr_var1 = loaded_var1 = calls.get(row, col_ivr_var1);
}

paging::~paging() {
  if (!row || calls.get(row, col_id) != key) return;
  write_changed_call_columns(row,
                             {{col_ivr_state, state, loaded_state},
                              {col_ivr_files, files, loaded_files},
                              {col_ivr_var1, ivr_var1, loaded_var1}},
                             false);
}

void paging::refuse(int code, const str& reason) {
  state = state_no_member;
  send_set_dialog_state(key, prompt_busy, true, false, str::null, true, code,
                        reason, str::null);
  hangup_call(row, sip_request_terminated, c_request_terminated);
  row = 0;
}

void paging::start() {
  if (!row) return;
  hangup_referencing_calls(key);
  send_set_dialog_state(key, prompt_noise, true, false, str::null, true,
                        sip_session_progress, c_ringing, str::null);
  state = state_invite;
  int group = users.get(account, col_id).to_int();
  str mode = hoots.get(group, col_mode);
  str ext = hoots.get(group, col_ext);
  str permission = hoots.get(group, col_perm);
  bool multicast = mode == mode_multicast;
  if (permission.empty() && !multicast) permission = ext;
  int caller = calls.get(row, col_extension).to_int();
  if (!paging_permitted(permission, caller)) {
    refuse(sip_forbidden, c_permission_denied);
    return;
  }
  if (!multicast) {
    ring_members(ext, caller);
    return;
  }
  if (!valid_media_destination(ext)) {
    note(3, str::format("Paging: Invalid multicast destination %s", &ext));
    refuse(sip_service_unavailable, c_service_unavailable);
    return;
  }
  str media = make_call_id();
  send_start_media(media, media_prefix + ext);
  int leg = call_create(media, calls.get(row, col_from), calls.get(row, col_to),
                        false, key);
  calls.set(leg, col_domain, str(user_domain(account), 1), false, false);
  calls.save_row(leg, false);
  send_set_dialog_state(key, str::null, true, false, str::null, false, sip_ok,
                        c_ok, str::null);
  send_change_rtp_dest(key, media);
  calls.set(row, col_ivr_state, str(), false, false);
  call_set_state(row, c_connected, false);
  state = c_connected;
}

bool paging::ring_members(const str& ext, int caller) {
  int domain = user_domain(account);
  std::set<int> members;
  for (int i = 0;; ++i) {
    str word = ext.word(i, str::lws);
    if (word.empty()) break;
    int member = find_account(domain, word, false);
    if (!member) {
      str name = domain_name(domain);
      note(5, str::format("Paging: Extension %s cannot be found in domain %s",
                          &word, &name));
      continue;
    }
    if (member != caller && is_extension_account(member))
      members.insert(member);
  }
  if (!check_call_limits(domain, int(members.size()))) {
    note(5, str("Paging: Paging would cause too many active calls"));
    refuse(sip_service_unavailable, c_service_unavailable);
    return false;
  }
  int group = users.get(account, col_id).to_int();
  name_addr from(user_sip_uri(account, 0));
  from.set_display_name(hoots.get(group, col_display));
  str from_text = from.to_string();
  bool secure = calls.get(row, col_secure) == str::t;
  str tone = service_rules.auto_answer_tone();
  bool rung = false;
  for (int member : members) {
    if (!extension_has_free_line(member, true)) continue;
    std::set<int> phones = user_registrations(cfr_target(member), str());
    if (phones.empty()) continue;
    call_extension(phones, row, key, from_text, user_name_addr(member, str()),
                   0, member, secure, tone, str(), false);
    rung = true;
  }
  if (!rung) {
    refuse(sip_temporarily_unavailable, c_temporarily_unavailable);
    return false;
  }
  return true;
}

void paging::on_ringing(const call_event&) {
  if (!row || state != state_invite) return;
  call_set_state(row, c_alerting, false);
  send_set_dialog_state(key, prompt_ringback, true, false, str::null, true,
                        sip_session_progress, c_ringing, str::null);
}

void paging::on_connected(const call_event& event) {
  if (!row || !call_find(event.call_id)) return;
  if (!ivr_var1.empty()) ivr_var1 += leg_separator;
  ivr_var1 += event.call_id;
  if (state == state_invite) {
    calls.set(row, col_ivr_state, str(), false, false);
    call_set_state(row, c_connected, false);
    state = c_connected;
  }
  connect_members();
}

void paging::connect_members() {
  send_set_dialog_state(key, str::null, true, false, str::null, false, sip_ok,
                        c_ok, str::null);
  for (int i = 0;; ++i) {
    str leg = ivr_var1.word(i, leg_separator);
    if (leg.empty()) break;
    send_change_rtp_dest(key, leg);
  }
}

void paging::on_error(int, const call_event&) {}

bool paging::on_hangup() { return true; }
