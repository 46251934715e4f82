// Stand-ins until the rest of call control is built. Each writes one line
// (category 3, level 9) with its name and the row or key it was given.
#include "callcontrol/call_ending.h"
#include "callcontrol/calling_cards.h"
#include "callcontrol/calls.h"
#include "callcontrol/charging.h"
#include "callcontrol/co_lines.h"
#include "callcontrol/dial_plan.h"
#include "callcontrol/dialplan_select.h"
#include "callcontrol/extcall.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/stand_in_log.h"
#include "sip/status_codes.h"

namespace {
void stand_in(const char* name, const str& what) {
  if (!log_enabled(log_app, 9)) return;
  str n(name);
  log_write(log_app, 9, str::format("Stand-in %s: %s", &n, &what), str::null);
}
str row_text(int row) { return str(row, 1); }
}  // namespace

void co_lines_expire_all() {}

// As for a trunk without CO lines.
bool co_line_allocate(int trunk, const str&, int& line, int seizing_account) {
  stand_in("co_line_allocate", str::format("%d %d", trunk, seizing_account));
  line = 0;
  return true;
}

extcall::extcall(const str& k) : key(k) {}
// No outbound road and no calling-card dialogue yet: the call ends at once,
// an outside number as not found, a calling card as unavailable.
void extcall::start_card(const str& destination) {
  stand_in("extcall::start_card", key + " " + destination);
  if (destination.empty())
    hangup_call_of_key(key, sip_temporarily_unavailable,
                       c_temporarily_unavailable);
  else
    hangup_call_of_key(key, sip_not_found, c_not_found);
}
// No dialogue yet: the caller is not left in silence.
void extcall::ask_pin() {
  stand_in("extcall::ask_pin", key);
  hangup_call_of_key(key, sip_temporarily_unavailable,
                     c_temporarily_unavailable);
}
void extcall::ask_number() {
  stand_in("extcall::ask_number", key);
  hangup_call_of_key(key, sip_temporarily_unavailable,
                     c_temporarily_unavailable);
}
void extcall::on_alerting(const call_event& event, bool has_sdp) {
  stand_in("extcall::on_alerting",
           str::format("%s %s %d %d", &key, &event.call_id, event.code,
                       has_sdp ? 1 : 0));
}
// No outbound call is joined yet.
bool extcall::on_connected(const call_event& event) {
  stand_in("extcall::on_connected", key + " " + event.call_id);
  return false;
}
void extcall::on_response(int code, const str& reason,
                          const call_event& event) {
  stand_in("extcall::on_response",
           str::format("%s %d %s %s", &key, code, &reason, &event.call_id));
}
void extcall::on_dtmf(const str& digit) {
  stand_in("extcall::on_dtmf", key + " " + digit);
}
void extcall::on_media_end() { stand_in("extcall::on_media_end", key); }
void extcall::on_timeout(const str& name, const str& argument) {
  stand_in("extcall::on_timeout", key + " " + name + " " + argument);
}
void extcall::on_hangup() { stand_in("extcall::on_hangup", key); }
// No dial plan is evaluated yet: no destination, no leg.
int extcall::start(int row, int account, const str& destination, const str&,
                   int start_preference, int& matched_preference) {
  matched_preference = start_preference;
  stand_in("extcall::start",
           str::format("%d %d %s", row, account, &destination));
  return 1;
}
bool trunk_failover_allowed(int trunk, int code) {
  stand_in("trunk_failover_allowed", str::format("%d %d", trunk, code));
  return false;
}

// No call is charged or reported to a calling-card server yet.
void charge_call(int row, const str& key, const str& amount, bool first) {
  stand_in("charge_call",
           str::format("%d %s %s %d", row, &key, &amount, first ? 1 : 0));
}
void calling_card_cdr(int row, const str& call_id, const str& charged_call_id) {
  stand_in("calling_card_cdr",
           str::format("%d %s %s", row, &call_id, &charged_call_id));
}

// ---- Web page values ----------------------------------------------------
// Each writes "Stand-in NAME: ARG|..." (category 5, level 9) and returns the
// empty text: the page shows nothing in its place.

str dialplan_select_html(http_session&, const str& reference, const str& label,
                         const str& language) {
  log_stand_in(log_web, "dialplan_select_html", {reference, label, language});
  return str();
}
