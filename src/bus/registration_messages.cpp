#include "bus/registration_messages.h"

#include "bus/message_reader.h"
#include "bus/message_writer.h"
#include "bus/queues.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "foundation/xml.h"
#include "registrar/bindings.h"

namespace {

constexpr int log_event_sip = 1;
constexpr int log_event_soap = 9;

void escaped_child(str& out, const char* name, const str& value) {
  soap_child(out, name, xml_escape(value));
}

void optional_child(str& out, const char* name, const str& value) {
  if (!value.empty()) escaped_child(out, name, value);
}

str decimal(int value) { return str::format("%d", value); }
str unsigned_decimal(unsigned value) { return str::format("%u", value); }

}  // namespace

void soap_get_register_policy(const str& call_id, const str& transport,
                              const str& from, const str& to) {
  str e("<qmx:GetRegisterPolicy>");
  escaped_child(e, "Call-ID", call_id);
  escaped_child(e, "From", from);
  escaped_child(e, "To", to);
  escaped_child(e, "Transport", transport);
  e += "</qmx:GetRegisterPolicy>";
  send_to_ctrl(e);
}

void soap_register_request(const str& transport, const str& from, const str& to,
                           const str& call_id, unsigned cseq,
                           const str& expires, const str& contact,
                           const str& event, const str& event_params,
                           const str& instance, const str& www,
                           const str& user_agent, const str& supported,
                           const str& proxy_require) {
  str e("<qmx:RegisterRequest>");
  escaped_child(e, "Transport", transport);
  escaped_child(e, "Event", event);
  escaped_child(e, "From", from);
  escaped_child(e, "To", to);
  escaped_child(e, "Call-ID", call_id);
  optional_child(e, "Parameters", event_params);
  soap_child(e, "CSeq", unsigned_decimal(cseq));
  soap_child(e, "Expires", decimal(expires.to_int()));
  escaped_child(e, "Contact", contact);
  optional_child(e, "Instance", instance);
  optional_child(e, "WWW", www);
  optional_child(e, "UserAgent", user_agent);
  optional_child(e, "Supported", supported);
  optional_child(e, "ProxyRequire", proxy_require);
  e += "</qmx:RegisterRequest>";
  send_to_ctrl(e);
}

void soap_rru(const str& call_id, unsigned cseq, const str& expires) {
  str e("<qmx:RRU>");
  escaped_child(e, "Call-ID", call_id);
  soap_child(e, "CSeq", decimal(static_cast<int>(cseq)));
  soap_child(e, "Expires", decimal(expires.to_int()));
  e += "</qmx:RRU>";
  send_to_ctrl(e);
}

void soap_register_expires(const str& call_id) {
  str e("<qmx:RegisterExpires>");
  escaped_child(e, "Call-ID", call_id);
  e += "</qmx:RegisterExpires>";
  send_to_ctrl(e);
}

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
