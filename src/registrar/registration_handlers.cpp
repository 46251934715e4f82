#include "bus/dispatch.h"
#include "bus/message_reader.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "registrar/bindings.h"
#include "registrar/bus_handlers.h"

namespace {

constexpr int log_event_sip = 1;
constexpr int log_event_soap = 9;

}  // namespace

void soap_set_register_policy(const str& content) {
  soap_reader r(content);
  str call_id = r.text("CallID");
  auto it = reg_ins.find(call_id);
  if (it == reg_ins.end()) {
    if (log_enabled(log_event_sip, 4))
      log_write(log_event_sip, 4, str("SetRegisterPolicy: Call-ID not found"),
                str::null);
    return;
  }
  reg_in& b = it->second;
  b.policy_known = true;
  b.found = r.flag("Found");
  if (b.found) {
    b.auth.trusted = r.text("Trusted");
    b.auth.realm = r.text("Realm");
    b.auth.username = r.text("Username");
    b.auth.password = r.text("Password");
  }
  // A re-run request may remove the binding only through its job, so the
  // binding outlives the loop; the list is taken first because a re-run can
  // append nothing to it now that the policy is known.
  std::deque<sip_packet> waiting;
  waiting.swap(b.policy_waiting);
  for (sip_packet& request : waiting) b.receive_register(request);
}

void soap_register_response(const str& content) {
  soap_reader r(content);
  str call_id = r.text("CallID");
  unsigned cseq = r.text("CSeq").to_unsigned();
  int code = r.number("Code", 200);
  str explanation = r.text("Explanation");
  int expires = r.number("Expires", 0);
  auto it = reg_ins.find(call_id);
  if (it == reg_ins.end()) {
    if (log_enabled(log_event_soap, 7))
      log_write(log_event_soap, 7,
                str::format("RegisterResponse: Can't find Call-ID %s (code %d)",
                            &call_id, code),
                str::null);
    return;
  }
  assert_locked(srv_run_mutex, "soap_register_response");
  it->second.register_response(cseq, code, explanation, expires);
}

void registrar_set_bus_handlers() {
  set_srv_soap_handler(str("SetRegisterPolicy"), soap_set_register_policy);
  set_srv_soap_handler(str("RegisterResponse"), soap_register_response);
  set_srv_soap_handler(str("SetPassword"), soap_set_password);
}
