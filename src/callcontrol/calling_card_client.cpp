// The calling-card server client: the login, credit and charge-record
// requests, the reply's dispatch and the outcomes in the call's dialogue.
#include "callcontrol/calling_card_client.h"

#include <map>

#include "bus/dialog_timer_messages.h"
#include "callcontrol/call_clock.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/calling_cards.h"
#include "callcontrol/extcall.h"
#include "callcontrol/record_entries.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/clock.h"
#include "foundation/constants.h"
#include "foundation/log.h"

namespace {

const str login_headers(
    "SOAPAction: CallingCardLogin\r\nContent-Type: text/xml\r\n");
const str credit_headers(
    "SOAPAction: CallingCardCredit\r\nContent-Type: application/xml\r\n");
const str cdr_headers(
    "SOAPAction: CallingCardCDR\r\nContent-Type: text/xml\r\n");
const str found_true("true");
const str blank(" ");
// The HTTP client's 60-s wait and a margin.
constexpr int wait_server_ms = 90000;
constexpr int http_ok_low = 200;
constexpr int http_ok_high = 299;
constexpr int ms_rounding = 500;
constexpr int ms_per_s = 1000;

void note(int category, int level, const str& text, const str& extra) {
  if (log_enabled(category, level)) log_write(category, level, text, extra);
}

// Rounds to the nearest second, halves upwards: "1499" gives "1" and "1500" gives "2".
str seconds_of(const str& ms) {
  return str((ms.to_int() + ms_rounding) / ms_per_s, 1);
}

// Talk times of primary rows whose record was written while legs still
// referenced them, by key.
std::map<str, str> noted_talk;

// The primary's talk time in ms: the noted one once its statistics have
// ended, else what it has booked plus a talk period still running.
str talk_ms(int primary) {
  str state = calls.get(primary, col_st);
  str dt = calls.get(primary, col_dt);
  // An empty state means the record has been written and dt cleared, or that no state was ever
  // set. The note covers the first case; without a note the column is returned as it is.
  if (state.empty()) {
    auto it = noted_talk.find(calls.get(primary, col_id));
    return it == noted_talk.end() ? dt : it->second;
  }
  // Outside talking, dt already holds all the talk time booked. While talking, the period since ss
  // is missing from it: 3000 booked and 2000 running give "5000".
  if (state != stat_talking) return dt;
  uint32_t running = call_clock_since_ms(
      primary, call_period::state, calls.get(primary, col_ss), time_ms_now());
  return str(static_cast<int>(dt.to_unsigned() + running), 1);
}

}  // namespace

const str ex_timer_wait_server("wait-server");

// Starts the timer before entering the state in which calling_card_reply accepts an answer. The
// timer goes by the call's key, the same text the requests carry as their tag.
void extcall::wait_for_server() {
  send_set_dialog_timeout(key, str(wait_server_ms, 1), ex_timer_wait_server,
                          str::null);
  set_state(ex_wait_server);
}

void extcall::calling_card_login(const str& url, const str& entered) {
  str account_text = entered + "@" + domains.get(domain, col_name);
  str body = call_records.soap_calling_card_login(
      key, key, account_text, calls.get(row, col_from), calls.get(row, col_to));
  note(log_soap, 5, str::format("SOAP: Authenticate user %s", &account_text),
       str::null);
  note(log_soap, 9, str("SOAP: Request"), body);
  login = entered;
  digits.clear();
  // A request that could not be posted gets no reply, so the failure is handled at once and the
  // dialogue ends in ex_id_not_exist without entering the wait state.
  if (!call_records.soap_post(key, url, login_headers, body,
                              calling_card_reply)) {
    on_login_result(false, str::null, str::null, str::null);
    return;
  }
  wait_for_server();
}

void extcall::calling_card_credit(const str& url, const str& who,
                                  const str& entered) {
  str account_text = who + "@" + domains.get(domain, col_name);
  // An empty who is not looked up; the three parameters are then read with row 0.
  int named = who.empty() ? 0 : find_account(domain, who, false);
  str body = call_records.soap_calling_card_credit(
      key, key, account_text, entered, calls.get(row, col_from),
      calls.get(row, col_to), users.get(named, col_param1),
      users.get(named, col_param2), users.get(named, col_param3));
  note(log_soap, 5, str::format("SOAP: Request credit for %s", &account_text),
       str::null);
  note(log_soap, 9, str("SOAP: Request"), body);
  digits.clear();
  if (!call_records.soap_post(key, url, credit_headers, body,
                              calling_card_reply)) {
    // Shares the outcome of a failed login, as calling_card_reply does for a credit request
    // answered with an HTTP error.
    on_login_result(false, str::null, str::null, str::null);
    return;
  }
  wait_for_server();
}

void extcall::on_login_result(bool found, const str& credit, const str& pin,
                              const str& from) {
  // Applied before the result is looked at, so a usable From replaces the column even when the
  // login is refused. An empty or unusable one leaves the caller as it was.
  if (!from.empty() && calling_card_from_usable(from))
    calls.set(row, col_from, from, false, false);
  // Credit counts in whole units above zero. Found with credit "5" and PIN "1234" asks for the
  // PIN; the same without a PIN goes straight to ex_numw; found with credit "0" ends in ex_empty.
  if (found && credit.to_int() > 0) {
    digits.clear();
    expected_keys = pin;
    set_state(pin.empty() ? ex_numw : ex_enter_pin);
  } else if (found) {
    expected_keys = pin;
    set_state(ex_empty);
  } else {
    set_state(ex_id_not_exist);
  }
}

void extcall::on_credit_result(const str& destinations, const str& duration,
                               const str& from) {
  if (!from.empty() && calling_card_from_usable(from))
    calls.set(row, col_from, from, false, false);
  int seconds = duration.to_int();
  // A duration below one second means no permission to call. The path for a reply with a foreign
  // call id relies on this by passing a null duration.
  if (seconds < 1) {
    set_state(ex_permission);
    return;
  }
  // The server may replace the dialled number by a list: "100 200 300" dials 100 and keeps "200
  // 300" as alternatives. An empty list leaves number and alternatives untouched.
  if (!destinations.empty()) {
    number = destinations.word(0, blank);
    alternatives = destinations.words_from(1, blank);
  }
  call_set_state(row, c_alerting, false);
  expected_keys.clear();
  // The granted seconds travel with the dial request, normalised to a plain decimal number.
  dial_number(number, str(seconds, 1));
}

void calling_card_note_talk(int row) {
  str id = calls.get(row, col_id);
  // Without legs that refer to this row nobody will ask for the talk time later, so nothing is
  // kept.
  if (id.empty() || calls.count(col_reference, id) == 0) return;
  // Drops the notes of calls that no longer exist, since no other place removes them and the map
  // would keep growing. Taking the next iterator from erase keeps the loop valid after a removal.
  for (auto it = noted_talk.begin(); it != noted_talk.end();)
    it = call_find(it->first) ? std::next(it) : noted_talk.erase(it);
  noted_talk[id] = calls.get(row, col_dt);
}

void calling_card_cdr(int row, const str& call_id, const str& charged_call_id) {
  str server =
      domains.get(calls.get(row, col_domain).to_int(), col_soap_extcall);
  // A domain without a server address gets no charge record.
  if (server.empty()) return;
  // The durations are booked on the primary row only, while state, From, To and the charged
  // destination come from the ending row itself. Talk time goes through talk_ms because the
  // primary's own record may already have cleared dt.
  int primary = call_find_primary(row);
  str talk = seconds_of(talk_ms(primary));
  str ivr = seconds_of(calls.get(primary, col_dw));
  str ring = seconds_of(calls.get(primary, col_dr));
  str hold = seconds_of(calls.get(primary, col_dh));
  str state = calls.get(row, col_state);
  note(log_app, 5,
       str::format("Writing Charge termination (state=%s, talk=%s, ivr=%s, "
                   "ring=%s, hold=%s)",
                   &state, &talk, &ivr, &ring, &hold),
       str::null);
  str body = call_records.soap_calling_card_cdr(
      call_id, charged_call_id, calls.get(row, col_cdr_dest),
      calls.get(row, col_from), calls.get(row, col_to), talk);
  note(log_soap, 9, str("SOAP: Request"), body);
  // The result is not used, as no dialogue waits for this request.
  call_records.soap_post(call_id, server, cdr_headers, body,
                         calling_card_reply);
}

void calling_card_reply(const str& tag, const str&, const str&, int status,
                        const str& body, const str&) {
  bool ok = status >= http_ok_low && status <= http_ok_high;
  calling_card_reply_values reply;
  if (!ok) {
    note(log_app, 3, str::format("CallingCard: Received http code %d", status),
         str::null);
  } else {
    // The body is logged only after its PINs are masked.
    note(log_soap, 9, str("SOAP: Response"), calling_card_mask_pins(body));
    reply = calling_card_reply_parse(body);
  }
  extcall call(tag);
  if (!call.row) return;
  // A reply can come after the timer has fired or the call has moved on. It must not change the
  // dialogue then, so type and state are both checked before anything is applied.
  if (calls.get(call.row, col_type) != c_type_extcall ||
      call.state != ex_wait_server) {
    note(log_app, 4,
         str::format("CallingCard: Reply for call %s ignored", &tag),
         str::null);
    call.row = 0;
    return;
  }
  // A well-formed answer of another kind leaves the call waiting with its timer running, so this
  // return has to stay before the timer is reset.
  if (ok && reply.kind == card_reply_other) return;
  // Addresses the timer that wait_for_server set, by the same name, before an outcome moves the
  // dialogue to its next state.
  send_set_dialog_timeout(tag, str::null, ex_timer_wait_server, str::null);
  // The call id inside the body must match the tag as well. On a mismatch none of the reply's
  // values are used: a credit reply ends in ex_permission, a login reply in ex_id_not_exist.
  if (ok && reply.call_id != tag) {
    note(log_app, 3,
         str::format("CallingCard: Unknown Call %s", &reply.call_id),
         str::null);
    if (reply.kind == card_reply_credit)
      call.on_credit_result(str::null, str::null, str::null);
    else
      call.on_login_result(false, str::null, str::null, str::null);
    return;
  }
  // After an HTTP error the body was not parsed and kind is still 0, so the request's own kind is
  // unknown here. Login and credit failures alike are reported as a login that was not found.
  if (!ok || reply.kind == card_reply_login)
    call.on_login_result(ok && reply.found == found_true, reply.credit,
                         reply.pin, reply.from);
  else
    call.on_credit_result(reply.destination, reply.duration, reply.from);
}
