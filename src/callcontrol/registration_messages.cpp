#include "callcontrol/registration_messages.h"

#include "bus/dispatch.h"
#include "bus/envelope.h"
#include "bus/message_reader.h"
#include "bus/message_writer.h"
#include "bus/queues.h"
#include "callcontrol/registrar.h"
#include "config/schema.h"
#include "foundation/xml.h"
#include "records/tapi.h"

void on_get_register_policy(const str& content) {
  soap_reader r(content);
  register_policy_info info;
  info.from = r.text("From");
  info.to = r.text("To");
  info.call_id = r.text("Call-ID");
  info.transport = r.text("Transport");
  register_policy(info);
}

void on_register_request(const str& content) {
  soap_reader r(content);
  register_request_info info;
  info.call_id = r.text("Call-ID");
  info.cseq = r.text("CSeq").to_unsigned();
  info.from = r.text("From");
  info.to = r.text("To");
  info.transport = r.text("Transport");
  info.expires = r.text("Expires");
  info.contact = r.text("Contact");
  info.event = r.text("Event");
  info.instance = r.text("Instance");
  info.www = r.text("WWW");
  info.user_agent = r.text("UserAgent");
  info.supported = r.text("Supported");
  info.proxy_require = r.text("ProxyRequire");
  register_account(info);
}

void on_rru(const str& content) {
  soap_reader r(content);
  set_min_expires(r.text("Call-ID"), r.text("CSeq").to_unsigned(),
                  r.text("Expires"));
}

void on_register_expires(const str& content) {
  soap_reader r(content);
  registration_expired(r.text("Call-ID"));
}

void on_tapi(const str& content) {
  soap_reader r(content);
  int row = registrations.find(col_callid, r.text("Call-ID"));
  if (row) tapi_action(row, r.text("State"));
}

void send_set_register_policy(bool found, const str& call_id,
                              const str& trusted, const str& realm,
                              const str& username, const str& password,
                              const str& challenge_refresh) {
  str e("<qmx:SetRegisterPolicy>");
  soap_child(e, "CallID", xml_escape(call_id));
  soap_child(e, "Found", bool_text(found));
  if (found) {
    soap_child(e, "Trusted", xml_escape(trusted));
    soap_child(e, "Realm", xml_escape(realm));
    soap_child(e, "Username", xml_escape(username));
    soap_child(e, "Password", xml_escape(password));
    if (!challenge_refresh.empty())
      soap_child(e, "ChallengeRefresh", xml_escape(challenge_refresh));
  }
  e += "</qmx:SetRegisterPolicy>";
  send_to_srv(e);
}

void send_register_response(const str& call_id, unsigned cseq, int code,
                            const str& explanation, int expires) {
  str e("<qmx:RegisterResponse>");
  soap_child(e, "CallID", xml_escape(call_id));
  soap_child(e, "CSeq", str::format("%u", cseq));
  soap_child(e, "Code", str::format("%d", code));
  soap_child(e, "Explanation", xml_escape(explanation));
  soap_child(e, "Expires", str::format("%d", expires));
  e += "</qmx:RegisterResponse>";
  send_to_srv(e);
}

void set_registration_handlers() {
  set_ctrl_soap_handler(str("GetRegisterPolicy"), on_get_register_policy);
  set_ctrl_soap_handler(str("RegisterRequest"), on_register_request);
  set_ctrl_soap_handler(str("RRU"), on_rru);
  set_ctrl_soap_handler(str("RegisterExpires"), on_register_expires);
  set_ctrl_soap_handler(str("TAPI"), on_tapi);
}
