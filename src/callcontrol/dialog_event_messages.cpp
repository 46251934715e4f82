#include "callcontrol/dialog_event_messages.h"

#include "bus/dispatch.h"
#include "bus/message_reader.h"
#include "callcontrol/call_events.h"
#include "callcontrol/calls.h"
#include "callcontrol/client_matter_code.h"
#include "callcontrol/co_lines.h"
#include "callcontrol/transfer.h"
#include "config/schema.h"
#include "foundation/log.h"
#include "voicemail/message_files.h"

namespace {

constexpr int log_event_sip = 1;
constexpr int log_event_calls = 3;

}  // namespace

void on_dialog_hangup(const str& content) {
  handle_hangup(soap_reader(content).text("Call-ID"));
}

void on_dialog_end(const str& content) {
  str call_id = soap_reader(content).text("Call-ID");
  int row = calls.find(col_id, call_id);
  if (row == 0) return;
  if (log_enabled(log_event_sip, 5))
    log_write(log_event_sip, 5, str::format("Terminating call %s", &call_id),
              str::null);
  calls.delete_row(row);
  release_co_line(row);
}

void on_dialog_eof(const str& content) {
  handle_media_eof(soap_reader(content).text("Call-ID"));
}

void on_jitter_report(const str& content) {
  soap_reader r(content);
  int row = calls.find(col_id, r.text("Call-ID"));
  if (row == 0) return;
  str reference = calls.get(row, col_reference);
  if (reference.empty()) {
    calls.set(row, col_stat0, r.text("Report"), true, false);
    return;
  }
  int primary = calls.find(col_id, reference);
  if (primary != 0)
    calls.set(primary, col_stat1, r.text("Report"), true, false);
}

void on_dialog_dtmf(const str& content) {
  soap_reader r(content);
  dtmf_info info;
  info.call_id = r.text("Call-ID");
  info.dtmf = r.text("DTMF");
  handle_dtmf(info);
}

void on_dialog_hold(const str& content) {
  soap_reader r(content);
  hold_info info;
  info.call_id = r.text("Call-ID");
  info.state = r.text("State");
  handle_hold(info);
}

void on_dialog_rec(const str& content) {
  soap_reader r(content);
  handle_record(r.text("Call-ID"), r.text("State"));
}

void on_cmc(const str& content) {
  soap_reader r(content);
  str call_id = r.text("Call-ID");
  str code = r.text("Cmc");
  int primary = call_find_primary(calls.find(col_id, call_id));
  if (primary == 0) return;
  // The code becomes part of the recording's file name.
  if (!client_matter_code_valid(code)) {
    if (log_enabled(log_event_calls, 4))
      log_write(log_event_calls, 4,
                str::format("CMC: Ignoring client matter code of call %s that "
                            "is not 1 to 32 letters, digits, - or _",
                            &call_id),
                str::null);
    return;
  }
  call_set_cmc(primary, code);
}

void on_dialog_refer(const str& content) {
  soap_reader r(content);
  refer_info info;
  info.call_id = r.text("Call-ID");
  info.refer_to = r.text("ReferTo");
  info.referred_by = r.text("ReferredBy");
  handle_refer(info);
}

void on_dialog_timeout_report(const str& content) {
  soap_reader r(content);
  timeout_info info;
  info.call_id = r.text("Call-ID");
  info.timer_name = r.text("Arg1");
  info.timer_text = r.text("Arg2");
  handle_timeout(info);
}

void on_file_written(const str& content) {
  message_file_written(soap_reader(content).text("File"));
}

void set_dialog_event_handlers() {
  set_ctrl_soap_handler("DialogHangup", on_dialog_hangup);
  set_ctrl_soap_handler("DialogEND", on_dialog_end);
  set_ctrl_soap_handler("DialogEOF", on_dialog_eof);
  set_ctrl_soap_handler("JitterReport", on_jitter_report);
  set_ctrl_soap_handler("DialogDTMF", on_dialog_dtmf);
  set_ctrl_soap_handler("DialogHold", on_dialog_hold);
  set_ctrl_soap_handler("DialogRec", on_dialog_rec);
  set_ctrl_soap_handler("CMC", on_cmc);
  set_ctrl_soap_handler("DialogRefer", on_dialog_refer);
  set_ctrl_soap_handler("DialogTimoutReport", on_dialog_timeout_report);
  set_ctrl_soap_handler("FileWritten", on_file_written);
}
