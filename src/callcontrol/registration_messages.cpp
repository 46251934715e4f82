#include "callcontrol/registration_messages.h"

#include "bus/dispatch.h"
#include "bus/messages/dialog_events.h"
#include "bus/messages/registration.h"
#include "callcontrol/record_entries.h"
#include "callcontrol/registrar.h"
#include "config/schema.h"

void on_get_register_policy(const str& content) {
  using m = get_register_policy_message;
  bus_reader<m> r(content);
  register_policy_info info;
  info.from = r.text(m::from);
  info.to = r.text(m::to);
  info.call_id = r.text(m::call_id);
  info.transport = r.text(m::transport);
  register_policy(info);
}

void on_register_request(const str& content) {
  using m = register_request_message;
  bus_reader<m> r(content);
  register_request_info info;
  info.call_id = r.text(m::call_id);
  info.cseq = r.unsigned_number(m::cseq);
  info.from = r.text(m::from);
  info.to = r.text(m::to);
  info.transport = r.text(m::transport);
  info.expires = r.text(m::expires);
  info.contact = r.text(m::contact);
  info.event = r.text(m::event);
  info.instance = r.text(m::instance);
  info.www = r.text(m::www);
  info.user_agent = r.text(m::user_agent);
  info.supported = r.text(m::supported);
  info.proxy_require = r.text(m::proxy_require);
  register_account(info);
}

void on_rru(const str& content) {
  using m = rru_message;
  bus_reader<m> r(content);
  set_min_expires(r.text(m::call_id), r.unsigned_number(m::cseq),
                  r.text(m::expires));
}

void on_register_expires(const str& content) {
  using m = register_expires_message;
  registration_expired(bus_reader<m>(content).text(m::call_id));
}

void on_tapi(const str& content) {
  using m = tapi_message;
  bus_reader<m> r(content);
  int row = registrations.find(col_callid, r.text(m::call_id));
  if (row) call_records.tapi_action(row, r.text(m::request));
}

void send_set_register_policy(bool found, const str& call_id,
                              const str& trusted, const str& realm,
                              const str& username, const str& password,
                              const str& challenge_refresh) {
  using m = set_register_policy_message;
  bus_writer<m> w;
  w.put(m::call_id, call_id).flag(m::found, found);
  if (found) {
    w.put(m::trusted, trusted)
        .put(m::realm, realm)
        .put(m::username, username)
        .put(m::password, password)
        .put(m::challenge_refresh, challenge_refresh);
  }
  w.send_to_srv();
}

void send_register_response(const str& call_id, unsigned cseq, int code,
                            const str& explanation, int expires) {
  using m = register_response_message;
  bus_writer<m> w;
  w.put(m::call_id, call_id)
      .number(m::cseq, cseq)
      .number(m::code, code)
      .put(m::explanation, explanation)
      .number(m::expires, expires);
  w.send_to_srv();
}

void set_registration_handlers() {
  set_ctrl_soap_handler(get_register_policy_message::name,
                        on_get_register_policy);
  set_ctrl_soap_handler(register_request_message::name, on_register_request);
  set_ctrl_soap_handler(rru_message::name, on_rru);
  set_ctrl_soap_handler(register_expires_message::name, on_register_expires);
  set_ctrl_soap_handler(tapi_message::name, on_tapi);
}
