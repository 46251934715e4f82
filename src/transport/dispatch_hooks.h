// What request and response dispatch calls in the call ports, the registrar
// and trunks, the bus, the statistics and the application: one table of
// function pointers. Every entry starts at a neutral stand-in (its "Neutral:"
// comment, defined in dispatch_hooks.cpp), so callers never test an entry
// for null; dispatch never fakes a result that a peer or a user would take
// as real. default_dispatch_hooks() adds transport's own sending; start-up
// lets each library fill its entries (process/hooks.cpp): the bus
// (bus_fill_dispatch_hooks), the registrar (registrar_fill_dispatch_hooks),
// the call ports (call_port_fill_dispatch_hooks), the statistics
// (cpu_load_percent).
//
// Every entry is called under srv_run_mutex on the thread that received the
// message (the SIP network thread or a SIP connection thread).
#pragma once

#include "foundation/ip_port.h"
#include "foundation/str.h"

class sip_packet;
struct digest_answer;

// The neutral stand-in of each entry below, by the entry's name.
namespace neutral_dispatch {
void send_packet(sip_packet& message);
bool socket_send(const str& key, const ip_port& destination, const str& bytes);
int call_port_find(const str& key);
int call_port_allocate(const str& key);
void call_port_setup_incoming(int index, const sip_packet& request,
                              const str& trunk, const str& outbound_proxy);
void call_port_receive_request(int index, sip_packet& request);
void call_port_receive_response(int index, sip_packet& response);
bool call_port_release_wanted(int index, const sip_packet& request);
void call_port_free(int index);
digest_answer* call_port_digest_answer(int index);
bool registration_exists(const str& call_id);
bool authenticated_by_transport(const sip_packet& request);
void receive_register(sip_packet& request, const str& address_key);
void remove_all_bindings(sip_packet& request);
bool receive_tapi_notify(sip_packet& request);
void handle_publish(sip_packet& request);
str find_trunk(const sip_packet& request);
bool challenge_with_credentials(const str& trunk, sip_packet& request);
str registration_of_request(const sip_packet& request);
void remove_registration(const str& call_id);
bool trunk_register_response(sip_packet& response);
digest_answer* trunk_digest_answer(const str& call_id);
bool soap_message(const str& from, const str& to, const str& type,
                  const str& body, const str& subject, const str& registration);
void soap_admin_email(const str& type, const str& subject, const str& text);
bool handle_pnp(sip_packet& request, const str& event, const ip_port& source);
int cpu_load_percent();
int application_backlog();
}  // namespace neutral_dispatch

struct dispatch_hook_table {
  // ---- Sending -------------------------------------------------------------
  // Sends a message (a response goes on its local_socket, else along its
  // Via). Neutral: the message is dropped with a log line (category 1, level
  // 3).
  void (*send_packet)(sip_packet& message) = neutral_dispatch::send_packet;
  // Sends bytes from the SIP socket or connection named by the key to the
  // address (a repeated response). Neutral: nothing is sent.
  bool (*socket_send)(const str& key, const ip_port& destination,
                      const str& bytes) = neutral_dispatch::socket_send;

  // ---- Call ports -----------------------------------------------------------
  // The port under the key (Call-ID "#" tag), -1 when none. Neutral: -1.
  int (*call_port_find)(const str& key) = neutral_dispatch::call_port_find;
  // Allocates and sets up (RTP and RTCP ports, SRTP key) a port for a new
  // incoming leg under the key; -1 when none is free. Neutral: -1.
  int (*call_port_allocate)(const str& key) =
      neutral_dispatch::call_port_allocate;
  // Gives a newly allocated port its incoming leg: To into local_party, From
  // into remote_party, the route set of the request, incoming set, the trunk
  // (empty for none), local_socket of the request and the outbound proxy
  // (empty for none). Neutral: nothing.
  void (*call_port_setup_incoming)(
      int index, const sip_packet& request, const str& trunk,
      const str& outbound_proxy) = neutral_dispatch::call_port_setup_incoming;
  // Hands a request or a response to a port. Neutral: nothing.
  void (*call_port_receive_request)(int index, sip_packet& request) =
      neutral_dispatch::call_port_receive_request;
  void (*call_port_receive_response)(int index, sip_packet& response) =
      neutral_dispatch::call_port_receive_response;
  // After the port handled the request: whether the port is done and may be
  // freed (release_on_ack set and the request an ACK, or a BYE that the port
  // has answered). Neutral: false.
  bool (*call_port_release_wanted)(int index, const sip_packet& request) =
      neutral_dispatch::call_port_release_wanted;
  // Frees the port. Neutral: nothing.
  void (*call_port_free)(int index) = neutral_dispatch::call_port_free;
  // The client digest state of the leg at the port index, which a client
  // transaction's answer to a challenge fills; null when the port is free.
  // Neutral: null.
  digest_answer* (*call_port_digest_answer)(int index) =
      neutral_dispatch::call_port_digest_answer;

  // ---- Registrar and trunks -------------------------------------------------
  // Whether a binding exists under the Call-ID (a key of reg_ins). Neutral:
  // false.
  bool (*registration_exists)(const str& call_id) =
      neutral_dispatch::registration_exists;
  // Transport authentication of a request received over TLS: whether the
  // binding found through its source leads to the request's identity.
  // Neutral: false.
  bool (*authenticated_by_transport)(const sip_packet& request) =
      neutral_dispatch::authenticated_by_transport;
  // A REGISTER or SUBSCRIBE with exactly one sip or sips Contact, with the
  // ipadr2regs key of its source (transport name, ":" and the source address
  // text). The registrar answers it. Neutral: dispatch answers 501 "Not
  // Implemented".
  void (*receive_register)(sip_packet& request, const str& address_key) =
      neutral_dispatch::receive_register;
  // A REGISTER with Contact "*" and Expires 0: removes every binding of the
  // address of record once the request has authenticated, and answers it.
  // Neutral: dispatch answers 501 "Not Implemented".
  void (*remove_all_bindings)(sip_packet& request) =
      neutral_dispatch::remove_all_bindings;
  // A request of no call port whose Call-ID names a binding; false when not
  // handled. Neutral: false.
  bool (*receive_tapi_notify)(sip_packet& request) =
      neutral_dispatch::receive_tapi_notify;
  // A PUBLISH of no call leg and no binding. Neutral: dispatch answers 501
  // "Not Implemented".
  void (*handle_publish)(sip_packet& request) =
      neutral_dispatch::handle_publish;
  // The trunk a request comes from; empty when none. Neutral: none.
  str (*find_trunk)(const sip_packet& request) = neutral_dispatch::find_trunk;
  // Challenges a trunk's request when the trunk asks for it; true when it
  // did (the request is then dropped). Neutral: false.
  bool (*challenge_with_credentials)(const str& trunk, sip_packet& request) =
      neutral_dispatch::challenge_with_credentials;
  // The Call-ID of the registration a request comes from; empty when none.
  // Neutral: none.
  str (*registration_of_request)(const sip_packet& request) =
      neutral_dispatch::registration_of_request;
  // Removes the binding of the Call-ID (its TCP or TLS connection closed).
  // Neutral: nothing.
  void (*remove_registration)(const str& call_id) =
      neutral_dispatch::remove_registration;
  // A REGISTER response: true when a trunk knows its Call-ID and took it.
  // Neutral: false.
  bool (*trunk_register_response)(sip_packet& response) =
      neutral_dispatch::trunk_register_response;
  // The client digest state of the trunk whose REGISTERs use the Call-ID;
  // null when there is none. Neutral: null.
  digest_answer* (*trunk_digest_answer)(const str& call_id) =
      neutral_dispatch::trunk_digest_answer;

  // ---- Bus to the application ----------------------------------------------
  // A MESSAGE for the application: From and To texts, Content-Type, the
  // first body, the Subject and the registration Call-ID; true when the
  // application takes it. Neutral: false, and dispatch answers 501 "Not
  // Implemented" in place of 200.
  bool (*soap_message)(const str& from, const str& to, const str& type,
                       const str& body, const str& subject,
                       const str& registration) =
      neutral_dispatch::soap_message;
  // An AdminEmail: setting key of the address, subject and text. Neutral:
  // nothing.
  void (*soap_admin_email)(const str& type, const str& subject,
                           const str& text) =
      neutral_dispatch::soap_admin_email;

  // ---- Application and statistics -------------------------------------------
  // A plug-and-play REGISTER or SUBSCRIBE (Event "ua-profile"): the request,
  // the Event value and the source; true when it was taken. Neutral: false, the
  // request takes the normal path.
  bool (*handle_pnp)(sip_packet& request, const str& event,
                     const ip_port& source) = neutral_dispatch::handle_pnp;
  // Processor load in percent from the 3-second sampler. Neutral: 0.
  int (*cpu_load_percent)() = neutral_dispatch::cpu_load_percent;
  // Messages of the core waiting for the application. Neutral: 0.
  int (*application_backlog)() = neutral_dispatch::application_backlog;
};

// The table; start-up completes it before the SIP threads start. An entry
// set to null is a fault: set the neutral stand-in of a fresh table instead.
extern dispatch_hook_table dispatch_hooks;
// The table with transport's own sending (send_packet, sip_socket_send),
// every other entry neutral.
dispatch_hook_table default_dispatch_hooks();
