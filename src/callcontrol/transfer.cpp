// A phone's REFER: an attended transfer (Replaces), parking the remaining
// party on an orbit, or a blind transfer routing the remaining party anew.
#include "callcontrol/transfer.h"

#include "bus/dialog_timer_messages.h"
#include "bus/in_dialog_messages.h"
#include "bus/outgoing_dialog_messages.h"
#include "bus/playback_messages.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/call_joining.h"
#include "callcontrol/call_service.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/calls.h"
#include "callcontrol/routing.h"
#include "config/name_lookups.h"
#include "config/prompts.h"
#include "config/schema.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "sip/name_addr.h"
#include "sip/status_codes.h"
#include "sip/uri.h"

namespace {

// Music on hold of a parked call: full level, the usual fade step.
constexpr int park_moh_level = 65536;
constexpr int park_moh_delta = 4;

// The format must hold exactly one %s. The value passes through log_safe_text first, so control
// characters from a message cannot split a log line.
void note(int category, int level, const char* format, const str& value) {
  if (!log_enabled(category, level)) return;
  str safe = log_safe_text(value);
  log_write(category, level, str::format(format, &safe), str::null);
}

void end_leg(int row) {
  hangup_call(row, sip_request_terminated, c_request_terminated);
}

// The Call-ID of a Replaces value: the text before the first ";", without
// blanks or tabs around it.
str replaced_call_id(const str& value) {
  // " abc@host ;to-tag=1" gives "abc@host"; a value with only blanks before the ";" gives an empty
  // text, which handle_refer treats as no call.
  str id = value.field(0, ';');
  int begin = 0, end = id.length();
  while (begin < end && (id[begin] == ' ' || id[begin] == '\t')) begin++;
  while (end > begin && (id[end - 1] == ' ' || id[end - 1] == '\t')) end--;
  return id.substr(begin, end - begin);
}

// Whether the transferring leg may take over the replaced leg: both belong
// to the same extension, or both came over the same trunk that may
// redirect.
bool may_replace(int t, int r) {
  int extension = calls.get(t, col_extension).to_int();
  // An extension on the transferring leg decides alone; the trunk counts only without one. Two
  // legs with neither do not match, because trunk 0 is refused.
  if (extension) return calls.get(r, col_extension).to_int() == extension;
  int trunk = calls.get(t, col_trunk).to_int();
  return trunk && trunks.get(trunk, col_redirect) == str::t &&
         calls.get(r, col_trunk).to_int() == trunk;
}

// The party p on the far side of t takes the place of r, so that p and q are left together and t
// is hung up.
void attended_transfer(int t, int r) {
  int p = call_find_other_leg(t);
  int q = call_find_other_leg(r);
  // With no separate party on both sides there is no pair to join: the statistics states are
  // cleared, p, if there is one, takes over r, and t ends.
  if (!p || !q || r == q) {
    for (int row : {t, p, q, r})
      if (row) call_set_stat_state(row, str());
    if (p) call_take_over(r, p);
    end_leg(t);
    return;
  }
  int r_primary = call_find_primary(r);
  bool alerting = calls.get(r_primary ? r_primary : r, col_state) == c_alerting;
  str p_key = calls.get(p, col_id);
  str r_key = calls.get(r, col_id);
  // While the target still rings, the legs placed for r are moved to p, together with the IVR,
  // before r is replaced; otherwise they would keep the key of a replaced call.
  if (alerting) {
    for (int leg : calls.select(col_reference, r_key, table::all, 0, false))
      calls.set(leg, col_reference, p_key, false, false);
    send_move_ivr(r_key, p_key);
  }
  // Has to run before end_leg, while t can still be traced to its primary.
  call_set_stat_state(call_find_primary(t), str());
  call_set_stat_state(r, str());
  // The party the target now talks to: its own address, whichever way it
  // was called.
  bool p_called = !calls.get(p, col_reference).empty();
  // A row with a reference was called, so its own address is in To; a row without one placed the
  // call and has it in From.
  str presented = calls.get(p, p_called ? col_to : col_from);
  str q_key = calls.get(q, col_id);
  str q_to = calls.get(q, col_to);
  replace_call(r, p, !alerting);
  end_leg(t);
  // Looked up again because the replacement can change which row is the primary of q.
  int joined = call_find_primary(q);
  if (joined) {
    calls.set(joined, col_from, presented, true, false);
    call_set_stat_state(joined, alerting ? stat_ringing : stat_talking);
  }
  send_set_dialog_cid(q_key, presented, q_to, true);
  send_reinvite(q_key, presented, q_to);
}

// The orbit account of a park target, or 0 when the target is no park.
int park_orbit(int remaining, const uri& target, int extension, str& rest) {
  int domain = calls.get(remaining, col_domain).to_int();
  str code = domains.get(domain, col_code_park);
  str user = target.user();
  // The test for an empty code is needed because every user part begins with an empty text. With
  // code "*85", "*8512" gives rest "12" and the account found for it; "*85" alone parks on the
  // transferring extension.
  if (code.empty() || user.left(code.length()) != code) return 0;
  rest = user.substr(code.length());
  return rest.empty() ? extension : find_account(domain, rest, false);
}

void park_call(int remaining, int orbit, int extension, const str& rest) {
  note(log_app, 8, "Parking call on orbit %s", rest);
  int domain = calls.get(remaining, col_domain).to_int();
  str key = calls.get(remaining, col_id);
  call_set_state(remaining, c_park, false);
  set_call_extension(remaining, orbit, str());
  call_set_stat_state(remaining, stat_waiting);
  send_park_music(remaining);
  str seconds = domains.get(domain, col_park_reminder);
  // The setting is in seconds and the timer in milliseconds, so 60 becomes 60000. Text, zero or a
  // negative number sets no reminder.
  if (seconds.is_number() && seconds.to_int() > 0)
    send_set_dialog_timeout(key, str(seconds.to_int() * 1000, 1),
                            str("park_reminder"), str(extension, 1));
}

}  // namespace

void send_park_music(int row) {
  str key = calls.get(row, col_id);
  if (key.empty()) return;
  int domain = calls.get(row, col_domain).to_int();
  send_set_moh_file(key, moh_file_for(domain), park_moh_level, park_moh_delta);
}

namespace {

void blind_transfer(int t, const uri& target) {
  str t_key = calls.get(t, col_id);
  // The other party either refers to t or is the primary that t refers to; both directions are
  // tried.
  int remaining = calls.find(col_reference, t_key);
  if (!remaining) {
    str reference = calls.get(t, col_reference);
    if (!reference.empty()) remaining = call_find(reference);
  }
  if (!remaining) {
    if (log_enabled(log_app, 4))
      log_write(log_app, 4, str("REFER without existing call"), str::null);
    return;
  }
  int extension = calls.get(t, col_extension).to_int();
  int trunk = calls.get(t, col_trunk).to_int();
  str rest;
  int orbit = park_orbit(remaining, target, extension, rest);
  int on_behalf = extension;
  // Without an orbit or an extension, the trunk must allow redirection and the remaining row must
  // have a nonzero rc, which then acts as the caller in route_call.
  if (!orbit && !extension) {
    int rc = calls.get(remaining, col_rc).to_int();
    if (!trunk || trunks.get(trunk, col_redirect) != str::t || !rc) {
      if (log_enabled(log_app, 5))
        log_write(log_app, 5,
                  str::format("REFER without a valid extension is not "
                              "accepted on trunk %d %d",
                              trunk, rc),
                  str::null);
      return;
    }
    on_behalf = rc;
  }

  call_set_stat_state(t, str());
  call_set_stat_state(remaining, str());
  end_leg(t);
  // Emptied before parking or routing, so the remaining row stands as a call of its own and does
  // not keep the key of the leg just ended.
  calls.set(remaining, col_reference, str(), true, false);
  if (orbit) {
    park_call(remaining, orbit, extension, rest);
    return;
  }
  note(log_app, 5, "Redirecting call to %s", target.user());
  str destination = target.to_string();
  route_call(on_behalf, remaining, destination,
             str("<") + destination + str(">"));
}

}  // namespace

str log_safe_text(const str& text) {
  static const char hex[] = "0123456789ABCDEF";
  str out;
  for (int i = 0; i < text.length(); i++) {
    // Read as unsigned so that bytes from 0x80 up are not negative and taken for control
    // characters. A line feed, 0x0A, becomes "%0A"; "%" itself is kept as it is.
    unsigned char c = text[i];
    if (c < 0x20 || c == 0x7f) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

void handle_refer(const refer_info& info) {
  int t = call_find(info.call_id);
  if (!t) {
    note(log_sip, 1, "Refer: Call %s not found", info.call_id);
    return;
  }
  str text = info.refer_to;
  // A closing ">" at the end marks a name-addr; other text is read as a bare URI.
  uri target = text.length() && text[text.length() - 1] == '>'
                   ? name_addr(text).get_uri()
                   : uri(text);
  if (target.empty() || !target.valid() || !target.is_sip() ||
      target.host().empty()) {
    note(log_sip, 4, "Refer: No target in %s", text);
    return;
  }
  // Read before the headers are cleared; clearing them keeps Replaces out of the destination that
  // blind_transfer routes.
  str replaces = target.header(str("Replaces"));
  target.clear_headers();
  if (!replaces.empty()) {
    str id = replaced_call_id(replaces);
    int r = id.empty() ? 0 : find_call_by_call_id(col_id, id);
    // A Replaces that names no call, t itself or a leg that t may not take over is logged, and the
    // request goes on as a blind transfer.
    if (r && r != t && may_replace(t, r)) {
      attended_transfer(t, r);
      return;
    }
    note(log_sip, 5, "Replaces: Call-ID %s not found", id);
  }
  blind_transfer(t, target);
}
