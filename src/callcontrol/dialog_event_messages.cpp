/*
 * Turns dialog events that arrive as bus messages into calls on the application's call handling.
 * Each handler wraps the raw content in a bus_reader for its own message type and then either
 * passes the fields on to a handle_ function or works on the calls table itself. The Call-ID in
 * the message is the only link to a call; nothing is kept here between two messages.
 * set_dialog_event_handlers enters the handlers in the dispatch table under the names of their
 * message types.
 */
#include "callcontrol/dialog_event_messages.h"

#include "bus/dispatch.h"
#include "bus/messages/dialog_events.h"
#include "callcontrol/call_events.h"
#include "callcontrol/calls.h"
#include "callcontrol/client_matter_code.h"
#include "callcontrol/co_lines.h"
#include "callcontrol/transfer.h"
#include "config/schema.h"
#include "foundation/log.h"

namespace {}  // namespace

// The calls table is not consulted here, so a Call-ID without a row is still handed on;
// handle_hangup has to deal with it.
void on_dialog_hangup(const str& content) {
  using m = dialog_hangup_message;
  handle_hangup(bus_reader<m>(content).text(m::call_id));
}

void on_dialog_end(const str& content) {
  using m = dialog_end_message;
  str call_id = bus_reader<m>(content).text(m::call_id);
  int row = calls.find(col_id, call_id);
  if (row == 0) return;
  if (log_enabled(log_sip, 5))
    log_write(log_sip, 5, str::format("Terminating call %s", &call_id),
              str::null);
  calls.delete_row(row);
  // Only the number is passed, and its row is already deleted, so the line has to be found by that
  // number and not through the row's columns.
  release_co_line(row);
}

void on_dialog_eof(const str& content) {
  using m = dialog_eof_message;
  handle_media_eof(bus_reader<m>(content).text(m::call_id));
}

void on_jitter_report(const str& content) {
  using m = jitter_report_message;
  bus_reader<m> r(content);
  int row = calls.find(col_id, r.text(m::call_id));
  if (row == 0) return;
  // An empty reference marks a primary leg; another leg holds its primary's Call-ID there. With
  // primary A and a leg B whose reference is A, A's report goes to stat0 and B's to stat1 of row
  // A, so both end up in one row.
  str reference = calls.get(row, col_reference);
  if (reference.empty()) {
    calls.set(row, col_stat0, r.text(m::report), true, false);
    return;
  }
  int primary = calls.find(col_id, reference);
  if (primary != 0)
    calls.set(primary, col_stat1, r.text(m::report), true, false);
}

void on_dialog_dtmf(const str& content) {
  using m = dialog_dtmf_message;
  bus_reader<m> r(content);
  dtmf_info info;
  info.call_id = r.text(m::call_id);
  info.dtmf = r.text(m::digit);
  handle_dtmf(info);
}

void on_dialog_hold(const str& content) {
  using m = dialog_hold_message;
  bus_reader<m> r(content);
  hold_info info;
  info.call_id = r.text(m::call_id);
  info.state = r.text(m::direction);
  handle_hold(info);
}

void on_dialog_rec(const str& content) {
  using m = dialog_rec_message;
  bus_reader<m> r(content);
  handle_record(r.text(m::call_id), r.text(m::value));
}

void on_cmc(const str& content) {
  using m = cmc_message;
  bus_reader<m> r(content);
  str call_id = r.text(m::call_id);
  str code = r.text(m::code);
  int primary = call_find_primary(calls.find(col_id, call_id));
  // This comes before the check of the code, so a code for an unknown call is dropped without the
  // log line.
  if (primary == 0) return;
  // The code becomes part of the recording's file name.
  if (!client_matter_code_valid(code)) {
    if (log_enabled(log_app, 4))
      log_write(log_app, 4,
                str::format("CMC: Ignoring client matter code of call %s that "
                            "is not 1 to 32 letters, digits, - or _",
                            &call_id),
                str::null);
    return;
  }
  call_set_cmc(primary, code);
}

void on_dialog_refer(const str& content) {
  using m = dialog_refer_message;
  bus_reader<m> r(content);
  refer_info info;
  info.call_id = r.text(m::call_id);
  info.refer_to = r.text(m::refer_to);
  info.referred_by = r.text(m::referred_by);
  handle_refer(info);
}

void on_dialog_timeout_report(const str& content) {
  using m = dialog_timeout_report_message;
  bus_reader<m> r(content);
  timeout_info info;
  info.call_id = r.text(m::call_id);
  info.timer_name = r.text(m::timer_name);
  info.timer_text = r.text(m::timer_text);
  handle_timeout(info);
}

// The name registered and the message type read inside the handler belong together: under another
// type's name a handler would look for its fields in the wrong content.
void set_dialog_event_handlers() {
  set_ctrl_soap_handler(dialog_hangup_message::name, on_dialog_hangup);
  set_ctrl_soap_handler(dialog_end_message::name, on_dialog_end);
  set_ctrl_soap_handler(dialog_eof_message::name, on_dialog_eof);
  set_ctrl_soap_handler(jitter_report_message::name, on_jitter_report);
  set_ctrl_soap_handler(dialog_dtmf_message::name, on_dialog_dtmf);
  set_ctrl_soap_handler(dialog_hold_message::name, on_dialog_hold);
  set_ctrl_soap_handler(dialog_rec_message::name, on_dialog_rec);
  set_ctrl_soap_handler(cmc_message::name, on_cmc);
  set_ctrl_soap_handler(dialog_refer_message::name, on_dialog_refer);
  set_ctrl_soap_handler(dialog_timeout_report_message::name,
                        on_dialog_timeout_report);
}
