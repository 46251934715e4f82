/*
 * Builds the core's registration messages and posts them to the application through send_to_ctrl.
 * Two of them pass on details of a request, with its From and To; the other two name a
 * registration by Call-ID alone. The builders keep no state and return nothing, so a reply has to
 * arrive as a message of its own.
 */
#include "bus/registration_messages.h"

#include "bus/messages/registration.h"

// The transport is the second parameter but the last child written.
void soap_get_register_policy(const str& call_id, const str& transport,
                              const str& from, const str& to) {
  using m = get_register_policy_message;
  bus_writer<m> w;
  w.put(m::call_id, call_id)
      .put(m::from, from)
      .put(m::to, to)
      .put(m::transport, transport);
  w.send_to_ctrl();
}

// The expires text is turned into a number by to_int, so its original spelling does not reach the
// application.
void soap_register_request(const str& transport, const str& from, const str& to,
                           const str& call_id, unsigned cseq,
                           const str& expires, const str& contact,
                           const str& event, const str& event_params,
                           const str& instance, const str& www,
                           const str& user_agent, const str& supported,
                           const str& proxy_require) {
  using m = register_request_message;
  bus_writer<m> w;
  w.put(m::transport, transport)
      .put(m::event, event)
      .put(m::from, from)
      .put(m::to, to)
      .put(m::call_id, call_id)
      .put(m::parameters, event_params)
      .number(m::cseq, cseq)
      .number(m::expires, expires.to_int())
      .put(m::contact, contact)
      .put(m::instance, instance)
      .put(m::www, www)
      .put(m::user_agent, user_agent)
      .put(m::supported, supported)
      .put(m::proxy_require, proxy_require);
  w.send_to_ctrl();
}

// A CSeq above 2147483647 turns negative: 3000000000 is written as -1294967296.
void soap_rru(const str& call_id, unsigned cseq, const str& expires) {
  using m = rru_message;
  bus_writer<m> w;
  // The CSeq goes as a signed number, as it always has.
  w.put(m::call_id, call_id)
      .number(m::cseq, static_cast<int>(cseq))
      .number(m::expires, expires.to_int());
  w.send_to_ctrl();
}

void soap_register_expires(const str& call_id) {
  using m = register_expires_message;
  bus_writer<m> w;
  w.put(m::call_id, call_id);
  w.send_to_ctrl();
}
