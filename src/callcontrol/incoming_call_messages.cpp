#include "callcontrol/incoming_call_messages.h"

#include "bus/dispatch.h"
#include "bus/message_reader.h"
#include "callcontrol/call_events.h"

dialog_policy_info read_get_dialog_policy(const str& content) {
  soap_reader r(content);
  dialog_policy_info query;
  query.call_id = r.text("Call-ID");
  query.from = r.text("From");
  query.to = r.text("To");
  query.transport = r.text("Transport");
  query.trunk = r.text("Trunk");
  return query;
}

new_call_info read_get_dialog_state(const str& content) {
  soap_reader r(content);
  new_call_info call;
  call.call_id = r.text("Call-ID");
  call.uri = r.text("URI");
  call.from = r.text("From");
  call.to = r.text("To");
  call.trunk = r.text("Trunk");
  call.replaces = r.text("Replaces");
  call.codec = r.text("Codec");
  call.identity = r.text("Identity");
  call.id = r.text("Id");
  call.transport = r.text("Transport");
  call.privacy = r.flag("Privacy");
  return call;
}

call_event read_dialog_response(const str& content) {
  soap_reader r(content);
  call_event event;
  event.call_id = r.text("Call-ID");
  event.cseq = r.text("CSeq").to_unsigned();
  event.code = r.text("Code").to_int();
  event.method = r.text("Method");
  event.state = r.text("State");
  event.explanation = r.text("Explanation");
  event.redirect = r.text("Redirect");
  event.has_sdp = r.flag("HasSdp");
  return event;
}

void on_get_dialog_policy(const str& content) {
  check_call_authentication(read_get_dialog_policy(content));
}

void on_get_dialog_state(const str& content) {
  handle_new_call(read_get_dialog_state(content));
}

void on_dialog_response(const str& content) {
  handle_call_response(read_dialog_response(content));
}

void set_incoming_call_handlers() {
  set_ctrl_soap_handler(str("GetDialogPolicy"), on_get_dialog_policy);
  set_ctrl_soap_handler(str("GetDialogState"), on_get_dialog_state);
  set_ctrl_soap_handler(str("DialogResponse"), on_dialog_response);
}
