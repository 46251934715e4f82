/*
 * Takes two answers of the application off the bus, the policy of a binding and the verdict on a
 * request, and hands them to the binding that reg_ins holds under the Call-ID. An answer whose
 * binding has gone meanwhile is dropped, with a log line if the level allows. The last function
 * ties these and the other registrar messages to their handlers.
 */
#include "bus/dispatch.h"
#include "bus/in_dialog_messages.h"
#include "bus/messages/in_dialog.h"
#include "bus/messages/registration.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "registrar/bindings.h"
#include "registrar/bus_handlers.h"
#include "registrar/publish.h"
#include "registrar/trunk_handlers.h"

namespace {}  // namespace

void soap_set_register_policy(const str& content) {
  using m = set_register_policy_message;
  bus_reader<m> r(content);
  str call_id = r.text(m::call_id);
  auto it = reg_ins.find(call_id);
  if (it == reg_ins.end()) {
    if (log_enabled(log_sip, 4))
      log_write(log_sip, 4, str("SetRegisterPolicy: Call-ID not found"),
                str::null);
    return;
  }
  reg_in& b = it->second;
  b.policy_known = true;
  b.found = r.flag(m::found);
  // For an unknown account the credentials in auth stay as they were; the re-run requests then act
  // on found being false.
  if (b.found) {
    b.auth.trusted = r.text(m::trusted);
    b.auth.realm = r.text(m::realm);
    b.auth.username = r.text(m::username);
    b.auth.password = r.text(m::password);
  }
  // A re-run request may remove the binding only through its job, so the
  // binding outlives the loop; the list is taken first because a re-run can
  // append nothing to it now that the policy is known.
  std::deque<sip_packet> waiting;
  // The swap leaves the member empty, so a second SetRegisterPolicy for this Call-ID does not run
  // the same requests again.
  waiting.swap(b.policy_waiting);
  for (sip_packet& request : waiting) b.receive_register(request);
}

void soap_register_response(const str& content) {
  using m = register_response_message;
  bus_reader<m> r(content);
  str call_id = r.text(m::call_id);
  unsigned cseq = r.unsigned_number(m::cseq);
  // A response without a code counts as 200, and one without an expiry as 0 seconds.
  int code = r.number(m::code, 200);
  str explanation = r.text(m::explanation);
  int expires = r.number(m::expires, 0);
  auto it = reg_ins.find(call_id);
  if (it == reg_ins.end()) {
    if (log_enabled(log_soap, 7))
      log_write(log_soap, 7,
                str::format("RegisterResponse: Can't find Call-ID %s (code %d)",
                            &call_id, code),
                str::null);
    return;
  }
  assert_locked(srv_run_mutex, "soap_register_response");
  it->second.register_response(cseq, code, explanation, expires);
}

// Each route name comes from the message type whose field keys the handlers here also read, so
// route and reader share one definition.
void registrar_set_bus_handlers() {
  set_srv_soap_handler(set_register_policy_message::name,
                       soap_set_register_policy);
  set_srv_soap_handler(register_response_message::name, soap_register_response);
  set_srv_soap_handler(set_password_message::name, soap_set_password);
  set_srv_soap_handler(send_notify_message::name, soap_send_notify);
  set_srv_soap_handler(send_message_message::name, soap_send_message);
  set_srv_soap_handler(send_refer_message::name, soap_send_refer);
  trunk_set_bus_handlers();
  set_srv_soap_handler(send_password_message::name, soap_send_password);
}
