/*
 * Translates between the text messages of TAPI drivers and call control. A command enters through
 * tapi_action, which picks the handler by its "Action" line; the registrations row it came in on
 * supplies the account. Events go the other way: tapi_call_state turns a leg's state into text and
 * sends it to the account's subscriptions. Both directions rely on the binding text of account and
 * line: tapi_drop searches for it and tapi_call_state splits it.
 */
#include "soap/tapi.h"

#include "callcontrol/calls.h"
#include "callcontrol/record_entries.h"
#include "config/account_lookups.h"
#include "config/schema.h"
#include "foundation/log.h"
#include "services/click_to_dial.h"
#include "voicemail/mwi.h"
#include "webadmin/call_release.h"

namespace {

const str package_tapi("x-tapi");
const str type_tapi("application/x-tapi");
constexpr int log_command = 6;

void note(const str& text) {
  if (log_enabled(log_web, log_command))
    log_write(log_web, log_command, text, str::null);
}

void send(int registration, const str& text) {
  send_event_to_contact(registration, package_tapi, type_tapi, text);
}

}  // namespace

str tapi_value(const str& text, const char* name) {
  return text.header_value(str(name), ':', str::lws);
}

void tapi_action(int registration, const str& command) {
  str action = tapi_value(command, "Action");
  if (action.equals_nocase("MakeCall"))
    tapi_make_call(registration, command);
  else if (action.equals_nocase("Drop"))
    tapi_drop(registration, command);
  else if (action.equals_nocase("CloseCall"))
    tapi_close_call(registration, command);
}

void tapi_make_call(int registration, const str& command) {
  // The account comes from the registrations row, not from the command text, so a command cannot
  // name another one. An empty column reads as 0.
  int account = registrations.get(registration, col_fuser).to_int();
  if (account == 0) return;
  str line = tapi_value(command, "Line");
  str number = tapi_dial_number(tapi_value(command, "Address"));
  if (number.empty()) return note(str("TAPI: No number to dial"));
  note(str::format("TAPI: Click to dial to %s", &number));
  start_click_to_dial2(account, user_alias_name(account), number, line);
}

void tapi_drop(int registration, const str& command) {
  str account = registrations.get(registration, col_fuser);
  if (account.empty()) return;
  str line = tapi_value(command, "Line");
  int leg = calls.find(col_tapi, str::format("%s %s", &account, &line));
  // The bound leg need not be the primary one, so the primary is looked up first.
  if (leg) release_call_from_account(call_find_primary(leg));
}

void tapi_close_call(int registration, const str& command) {
  // This ends no call; it only sends the event, and the commanding driver's own subscription gets
  // it too.
  int account = registrations.get(registration, col_fuser).to_int();
  if (account == 0) return;
  int line = tapi_value(command, "Line").to_int();
  str text = str::format("Message: LINE_CLOSE\r\nLine: %d\r\n", line);
  for (int r : tapi_subscriptions(account)) send(r, text);
}

str tapi_dial_number(const str& address) {
  str number;
  for (int i = 0; i < address.length(); ++i) {
    unsigned char c = address[i];
    // "(+1) 23+4" becomes "+1234": the first plus comes before any kept character, the second does
    // not.
    if ((c >= '0' && c <= '9') || (c == '+' && number.empty()))
      number += char(c);
  }
  return number;
}

str tapi_event_text(const str& state, int line) {
  // DISCONNECTED is the starting choice, so an unknown or empty state falls through to it. Each
  // text must hold exactly one %d, because the single format call at the end fills in the line.
  const char* text =
      "Message: LINE_CALLSTATE\r\nLine: %d\r\n"
      "Param1: LINECALLSTATE_DISCONNECTED\r\n"
      "Param2: LINEDISCONNECTMODE_NORMAL\r\n";
  if (state == "alerting")
    text =
        "Message: LINE_CALLSTATE\r\nLine: %d\r\n"
        "Param1: LINECALLSTATE_RINGBACK\r\nParam2: LINECALLORIGIN_OUTBOUND\r\n";
  else if (state == "connected" || state == "holding")
    text =
        "Message: LINE_CALLSTATE\r\nLine: %d\r\n"
        "Param1: LINECALLSTATE_CONNECTED\r\nParam2: "
        "LINECALLORIGIN_OUTBOUND\r\n";
  else if (state == "onhold" || state == "park")
    text =
        "Message: LINE_CALLSTATE\r\nLine: %d\r\n"
        "Param1: LINECALLSTATE_ONHOLD\r\n";
  return str::format(text, line);
}

void tapi_call_state(int call_row, const str& subscription) {
  int account = subscription.word(0, str(" ")).to_int();
  int line = subscription.word(1, str(" ")).to_int();
  row_set rows = tapi_subscriptions(account);
  if (rows.empty()) return;
  // The hang-up calls this after the row went: a missing row reads empty.
  str text = tapi_event_text(calls.get(call_row, col_state), line);
  for (int r : rows) send(r, text);
}

row_set tapi_subscriptions(int account) {
  return registrations.select2(col_fuser, str(account, 1), col_event,
                               package_tapi, table::all, 0, false);
}

void fill_tapi_entries() {
  call_records.tapi_action = tapi_action;
  call_records.tapi_call_state = tapi_call_state;
}
