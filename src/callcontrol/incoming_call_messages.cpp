/*
 * Unpacks three kinds of bus message into plain records and passes each record straight on to call
 * control. At start-up one handler is registered per message name; when a message arrives, its
 * handler runs the matching read function and gives the result to the function that acts on it.
 * The read functions keep no state between messages, so all effects come from the call control
 * function that receives the record.
 */
#include "callcontrol/incoming_call_messages.h"

#include "bus/dispatch.h"
#include "bus/messages/incoming_call.h"
#include "callcontrol/call_events.h"

dialog_policy_info read_get_dialog_policy(const str& content) {
  using m = get_dialog_policy_message;
  bus_reader<m> r(content);
  dialog_policy_info query;
  query.call_id = r.text(m::call_id);
  query.from = r.text(m::from);
  query.to = r.text(m::to);
  query.transport = r.text(m::transport);
  query.trunk = r.text(m::trunk);
  return query;
}

new_call_info read_get_dialog_state(const str& content) {
  using m = get_dialog_state_message;
  bus_reader<m> r(content);
  new_call_info call;
  call.call_id = r.text(m::call_id);
  call.uri = r.text(m::uri);
  call.from = r.text(m::from);
  call.to = r.text(m::to);
  call.trunk = r.text(m::trunk);
  call.replaces = r.text(m::replaces);
  call.codec = r.text(m::codec);
  call.identity = r.text(m::identity);
  // The id comes from the registration child; create_call_row later stores it in col_reg when it
  // is not empty.
  call.id = r.text(m::registration);
  call.transport = r.text(m::transport);
  call.privacy = r.flag(m::privacy);
  call.trunk_by_domain = r.flag(m::trunk_by_domain);
  return call;
}

call_event read_dialog_response(const str& content) {
  using m = dialog_response_message;
  bus_reader<m> r(content);
  call_event event;
  event.call_id = r.text(m::call_id);
  event.cseq = r.unsigned_number(m::cseq);
  event.code = r.text(m::code).to_int();
  event.method = r.text(m::method);
  event.state = r.text(m::state);
  event.explanation = r.text(m::explanation);
  event.redirect = r.text(m::redirect);
  event.has_sdp = r.flag(m::has_sdp);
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
  // Each name must go with the handler whose reader uses the same message type, or the children
  // would be looked up by another message's names.
  set_ctrl_soap_handler(get_dialog_policy_message::name, on_get_dialog_policy);
  set_ctrl_soap_handler(get_dialog_state_message::name, on_get_dialog_state);
  set_ctrl_soap_handler(dialog_response_message::name, on_dialog_response);
}
