// What request and response dispatch calls in the call ports, the registrar
// and trunks, the bus, the statistics and the application: one table of
// function pointers. It starts as default_dispatch_hooks(), which points at
// every callee of the core that exists; start-up fills in the application's
// (handle_pnp) and the statistics (cpu_load_percent). An entry left empty
// (nullptr) has the neutral behaviour that its comment gives; dispatch never
// fakes a result that a peer or a user would take as real.
//
// Every entry is called under srv_run_mutex on the thread that received the
// message (the SIP network thread or a SIP connection thread).
#pragma once

#include "foundation/ip_port.h"
#include "foundation/str.h"

class sip_packet;
struct digest_answer;

struct dispatch_hook_table {
  // ---- Sending -------------------------------------------------------------
  // Sends a message (a response goes on its local_socket, else along its
  // Via). Empty: the message is dropped with a log line (category 1, level
  // 3).
  void (*send_packet)(sip_packet& message) = nullptr;
  // Sends bytes from the SIP socket or connection named by the key to the
  // address (a repeated response). Empty: nothing is sent.
  bool (*socket_send)(const str& key, const ip_port& destination,
                      const str& bytes) = nullptr;

  // ---- Call ports
  // ------------------------------------------------------------ The port under
  // the key (Call-ID "#" tag), -1 when none. Empty: -1.
  int (*call_port_find)(const str& key) = nullptr;
  // Allocates and sets up (RTP and RTCP ports, SRTP key) a port for a new
  // incoming leg under the key; -1 when none is free. Empty: -1.
  int (*call_port_allocate)(const str& key) = nullptr;
  // Gives a newly allocated port its incoming leg: To into local_party, From
  // into remote_party, the route set of the request, incoming set, the trunk
  // (empty for none), local_socket of the request and the outbound proxy
  // (empty for none). Empty: nothing.
  void (*call_port_setup_incoming)(int index, const sip_packet& request,
                                   const str& trunk,
                                   const str& outbound_proxy) = nullptr;
  // Hands a request or a response to a port. Empty: nothing.
  void (*call_port_receive_request)(int index, sip_packet& request) = nullptr;
  void (*call_port_receive_response)(int index, sip_packet& response) = nullptr;
  // After the port handled the request: whether the port is done and may be
  // freed (release_on_ack set and the request an ACK, or a BYE that the port
  // has answered). Empty: false.
  bool (*call_port_release_wanted)(int index,
                                   const sip_packet& request) = nullptr;
  // Frees the port. Empty: nothing.
  void (*call_port_free)(int index) = nullptr;
  // The client digest state of the leg at the port index, which a client
  // transaction's answer to a challenge fills; null when the port is free.
  // Empty: null.
  digest_answer* (*call_port_digest_answer)(int index) = nullptr;

  // ---- Registrar and trunks -------------------------------------------------
  // Whether a binding exists under the Call-ID (a key of reg_ins). Empty:
  // false.
  bool (*registration_exists)(const str& call_id) = nullptr;
  // Transport authentication of a request received over TLS: whether the
  // binding found through its source leads to the request's identity.
  // Empty: false.
  bool (*authenticated_by_transport)(const sip_packet& request) = nullptr;
  // A REGISTER or SUBSCRIBE with exactly one sip or sips Contact, with the
  // ipadr2regs key of its source (transport name, ":" and the source address
  // text). The registrar answers it. Empty: dispatch answers 501 "Not
  // Implemented".
  void (*receive_register)(sip_packet& request,
                           const str& address_key) = nullptr;
  // A REGISTER with Contact "*" and Expires 0: removes every binding of the
  // address of record once the request has authenticated, and answers it.
  // Empty: dispatch answers 501 "Not Implemented".
  void (*remove_all_bindings)(sip_packet& request) = nullptr;
  // A request of no call port whose Call-ID names a binding; false when not
  // handled. Empty: false.
  bool (*receive_tapi_notify)(sip_packet& request) = nullptr;
  // A PUBLISH of no call leg and no binding. Empty: dispatch answers 501
  // "Not Implemented".
  void (*handle_publish)(sip_packet& request) = nullptr;
  // The trunk a request comes from; empty when none. Empty: none.
  str (*find_trunk)(const sip_packet& request) = nullptr;
  // Challenges a trunk's request when the trunk asks for it; true when it
  // did (the request is then dropped). Empty: false.
  bool (*challenge_with_credentials)(const str& trunk,
                                     sip_packet& request) = nullptr;
  // The Call-ID of the registration a request comes from; empty when none.
  // Empty: none.
  str (*registration_of_request)(const sip_packet& request) = nullptr;
  // Removes the binding of the Call-ID (its TCP or TLS connection closed).
  // Empty: nothing.
  void (*remove_registration)(const str& call_id) = nullptr;
  // A REGISTER response: true when a trunk knows its Call-ID and took it.
  // Empty: false.
  bool (*trunk_register_response)(sip_packet& response) = nullptr;
  // The client digest state of the trunk whose REGISTERs use the Call-ID;
  // null when there is none. Empty: null.
  digest_answer* (*trunk_digest_answer)(const str& call_id) = nullptr;

  // ---- Bus to the application
  // ------------------------------------------------ A MESSAGE for the
  // application: From and To texts, Content-Type, the first body, the Subject
  // and the registration Call-ID. Empty: dispatch answers 501 "Not Implemented"
  // in place of 200.
  void (*soap_message)(const str& from, const str& to, const str& type,
                       const str& body, const str& subject,
                       const str& registration) = nullptr;
  // An AdminEmail: setting key of the address, subject and text. Empty:
  // nothing.
  void (*soap_admin_email)(const str& type, const str& subject,
                           const str& text) = nullptr;

  // ---- Application and statistics
  // --------------------------------------------- A plug-and-play REGISTER or
  // SUBSCRIBE (Event "ua-profile"): the request, the Event value and the
  // source. Empty: the request takes the normal path.
  void (*handle_pnp)(sip_packet& request, const str& event,
                     const ip_port& source) = nullptr;
  // Processor load in percent from the 3-second sampler. Empty: 0.
  int (*cpu_load_percent)() = nullptr;
};

// The table; start-up completes it before the SIP threads start.
extern dispatch_hook_table dispatch_hooks;
// The table with the callees of the core that exist, the others empty.
dispatch_hook_table default_dispatch_hooks();
