#include "bus/dialog_event_messages.h"

#include "bus/message_writer.h"
#include "bus/queues.h"

namespace {

soap_writer event(const char* name, const str& call_id) {
  soap_writer w(name);
  w.text("Call-ID", call_id);
  return w;
}

}  // namespace

void soap_dialog_hangup(const str& call_id, const str& method) {
  send_to_ctrl(event("DialogHangup", call_id).raw("Method", method).finish());
}

void soap_dialog_end(const str& call_id) {
  send_to_ctrl(event("DialogEND", call_id).finish());
}

void soap_dialog_eof(const str& call_id, const str& file) {
  send_to_ctrl(event("DialogEOF", call_id).text("File", file).finish());
}

void soap_jitter_report(const str& call_id, const str& report) {
  send_to_ctrl(event("JitterReport", call_id).text("Report", report).finish());
}

void soap_dialog_dtmf(const str& call_id, const str& digit) {
  send_to_ctrl(event("DialogDTMF", call_id).raw("DTMF", digit).finish());
}

void soap_dialog_hold(const str& call_id, const str& direction) {
  send_to_ctrl(event("DialogHold", call_id).raw("State", direction).finish());
}

void soap_dialog_rec(const str& call_id, const str& value) {
  send_to_ctrl(event("DialogRec", call_id).text("State", value).finish());
}

void soap_cmc(const str& call_id, const str& code) {
  send_to_ctrl(event("CMC", call_id).text("Cmc", code).finish());
}

void soap_dialog_refer(const str& call_id, const str& refer_to,
                       const str& referred_by) {
  send_to_ctrl(event("DialogRefer", call_id)
                   .text("ReferTo", refer_to)
                   .text("ReferredBy", referred_by)
                   .finish());
}

void soap_tapi(const str& call_id, const str& body) {
  send_to_ctrl(event("TAPI", call_id).text("State", body).finish());
}
