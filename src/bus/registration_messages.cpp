#include "bus/registration_messages.h"

#include "bus/message_writer.h"
#include "bus/queues.h"
#include "foundation/xml.h"

namespace {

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
