// Request and response dispatch of the server core: where a received SIP
// message goes once the receive path has admitted it (see receive_path.h).
// The callees are reached through dispatch_hooks (dispatch_hooks.h).
//
// Request dispatch, travel_forward, in this order:
// - A Request-URI of a scheme other than sip, sips and tel gets 416
//   "Unsupported URI Scheme" (an ACK is dropped).
// - A Require naming an option tag that the system does not support gets
//   420 "Bad Extension" with Unsupported (not for ACK and CANCEL).
// - Over TLS, a request that its binding vouches for is marked
//   authenticated ("Packet authenticated by transport layer", category 1,
//   level 8).
// - A REGISTER or SUBSCRIBE with Event "ua-profile" goes to handle_pnp,
//   unless the setting sip_mcast_net is "false", and nothing else happens.
// - To tags: a REGISTER, SUBSCRIBE, PUBLISH or OPTIONS without one gets a
//   random tag; an INVITE or CANCEL without one gets the first 10 hex
//   digits of MD5 (Request-URI " " Call-ID), so a CANCEL and a repeated
//   INVITE find the INVITE's port.
// - The call port under Call-ID "#" To tag takes the request; afterwards
//   the port is freed when it asks for it (see call_port_release_wanted).
// - A REGISTER or SUBSCRIBE with exactly one sip or sips Contact goes to
//   receive_register with its ipadr2regs key. Contact "*": with Expires 0
//   (a REGISTER) remove_all_bindings, else 400 "Bad Request". Otherwise
//   500 "Expecting One Contact".
// - A request whose Call-ID names a binding goes to receive_tapi_notify;
//   not handled: 500 "Not Implemented". A NOTIFY of no binding: 404 "Not
//   Available".
// - A PUBLISH goes to handle_publish.
// - A MESSAGE: its trunk may challenge it; an unauthenticated one whose
//   Content-Type starts with "x-pbx-config" gets 403 "Authentication
//   Required"; otherwise soap_message and 200 "Ok".
// - A new INVITE (no To tag when it arrived): the INVITE flood limit and
//   the CPU limit (request_limits.h) answer 503 "Service Unavailable"
//   with Retry-After (the CPU limit also sends the "CPU Limit" AdminEmail,
//   at most once a minute); with loop_detection on, Max-Forwards 0 gets
//   483 "Too Many Hops"; then a call port is allocated (none: 503
//   "Service Unavailable" with Retry-After), set up with the trunk that
//   find_trunk gives and, for a UDP source that differs from the Via, an
//   outbound proxy "sip:ADDRESS:PORT;transport=udp", and handed the request.
// - Out of dialog: OPTIONS gets 200 "Ok" with Allow, Accept and Supported;
//   an unmatched ACK is dropped; a known method of a dialog that does not
//   exist gets 481 "Call/Transaction Does Not Exist"; an unknown method
//   501 "Not Implemented".
//
// Response dispatch, travel_backward: 100 goes nowhere; a REGISTER response
// that a trunk takes goes nowhere else; any other goes to the call port
// under Call-ID "#" From tag, or is dropped.
//
// Everything runs under srv_run_mutex.
#pragma once

#include "foundation/ip_port.h"
#include "foundation/str.h"

class sip_packet;

// Dispatches a received request (already checked for repetition, its Via
// stamped, its source, transport and local_socket set).
void travel_forward(sip_packet& request);

// More messages than this waiting for the application mean the core is
// ahead of what the application serves: new work is refused at the door.
constexpr int overload_backlog_limit = 2000;
// Overload: true, with 503 "Service Unavailable" and a Retry-After sent,
// for a request that would open new work while the application's backlog
// (dispatch_hooks.application_backlog) is over overload_backlog_limit: an
// INVITE without To tag, or a REGISTER whose Call-ID names no binding.
// Requests of calls and bindings under way pass. One log line a minute at
// most (category 1, level 2) says how many were refused.
bool refused_for_overload(const sip_packet& request);

// While the server stops (server_stopping): true, with 503 "Service
// Unavailable" and a Retry-After sent, for an INVITE without To tag and
// for every REGISTER. Requests of calls under way pass (their BYEs).
bool refused_while_stopping(const sip_packet& request);

// Dispatches a response: a received one that the client transactions did
// not keep, or one that they made up (408, 503).
void travel_backward(sip_packet& response);

// Sends the response (code, reason) to a request through the send_packet
// hook. A response above 100 to a request without a To tag gets a random
// tag. Callers that add headers first build it with make_answer.
void answer_request(const sip_packet& request, int code, const str& reason);
// The response (code, reason) to a request, with a To tag as above.
sip_packet make_answer(const sip_packet& request, int code, const str& reason);
// Hands a message to the send_packet hook (dropped with a log line when the
// hook is empty).
void dispatch_send(sip_packet& message);

// The To tag that dispatch gives a new INVITE or its CANCEL: the first 10
// characters of the lower-case MD5 hex digest of the Request-URI text, a
// blank and the Call-ID.
str invite_to_tag(const sip_packet& request);

// The key of a call leg: Call-ID "#" tag.
str call_leg_key(const str& call_id, const str& tag);

// The key of a transport and source address under which the registrar
// finds the bindings that send from there: "udp:10.0.0.5:5060",
// "tls:[2001:db8::5]:5061".
str registration_address_key(int transport, const ip_port& source);

// Clears the state of dispatch (the flood counters and the e-mail pacing).
// For tests and the Reset command.
void dispatch_reset();
