#include "bus/dialog_event_messages.h"

#include "bus/messages/dialog_events.h"

namespace {

// A report with the leg's key and one more child.
template <class M>
void report(const str& call_id, typename M::field f, const str& value) {
  bus_writer<M> w;
  w.put(M::call_id, call_id).put(f, value);
  w.send_to_ctrl();
}

}  // namespace

void soap_dialog_hangup(const str& call_id, const str& method) {
  report<dialog_hangup_message>(call_id, dialog_hangup_message::method, method);
}

void soap_dialog_end(const str& call_id) {
  bus_writer<dialog_end_message> w;
  w.put(dialog_end_message::call_id, call_id);
  w.send_to_ctrl();
}

void soap_dialog_eof(const str& call_id, const str& file) {
  report<dialog_eof_message>(call_id, dialog_eof_message::file, file);
}

void soap_jitter_report(const str& call_id, const str& report_text) {
  report<jitter_report_message>(call_id, jitter_report_message::report,
                                report_text);
}

void soap_dialog_dtmf(const str& call_id, const str& digit) {
  report<dialog_dtmf_message>(call_id, dialog_dtmf_message::digit, digit);
}

void soap_dialog_hold(const str& call_id, const str& direction) {
  report<dialog_hold_message>(call_id, dialog_hold_message::direction,
                              direction);
}

void soap_dialog_rec(const str& call_id, const str& value) {
  report<dialog_rec_message>(call_id, dialog_rec_message::value, value);
}

void soap_cmc(const str& call_id, const str& code) {
  report<cmc_message>(call_id, cmc_message::code, code);
}

void soap_dialog_refer(const str& call_id, const str& refer_to,
                       const str& referred_by) {
  using m = dialog_refer_message;
  bus_writer<m> w;
  w.put(m::call_id, call_id)
      .put(m::refer_to, refer_to)
      .put(m::referred_by, referred_by);
  w.send_to_ctrl();
}

void soap_tapi(const str& call_id, const str& body) {
  report<tapi_message>(call_id, tapi_message::request, body);
}
