// REGISTER and registration SUBSCRIBE handling in the server core.
//
// reg_in::receive_register (declared with the binding) runs one request
// through the gates of its binding:
//  - policy: the first request of a binding sends GetRegisterPolicy; every
//    request waits in policy_waiting (at most binding_waiting_limit, the
//    oldest dropped) until SetRegisterPolicy re-runs it;
//  - found: an account the application does not know gets 404 "Not Found"
//    and the binding goes after 1 s;
//  - authentication: the digest test runs on the first request and then on
//    one accepted request in every 96 to 159;
//  - NAT and outbound flows: an outbound device, a UDP request whose top Via
//    carries received or rport, and (with nat_tcp a number) every TCP or TLS
//    request count as a flow; a flow that is not outbound gets nat_udp or
//    nat_tcp as its requested expiry;
//  - an unchanged refresh (its eleven-text key equal to the last one, no
//    authentication test for it, a positive expiry) is answered at once with
//    the expiry clamped to the last loaded limits and reported as RRU; any
//    other request goes up as RegisterRequest and waits in response_waiting.
//
// - A request of a binding that already passed a request on, whose source
//   address, transport or contact text differs from the last one, meets the
//   authentication test whatever the countdown says (no rebinding by
//   Call-ID alone).
// - A REGISTER under a new Call-ID that the application accepts with a
//   positive expiry replaces every other plain binding of its address of
//   record with the same Contact URI or the same +sip.instance, whatever
//   address and port they came from: one binding per phone.
// - Contact "*" with Expires 0 passes the same gates, always with the
//   authentication test, goes up with the contact "*" and, once the
//   application accepts it, removes every plain binding of the address of
//   record (the To URI) besides its own, which goes at once with the 200.
//
// Everything here runs under srv_run_mutex.
#pragma once

#include "foundation/str.h"

class sip_packet;

// Limits of the expiry of refreshes the core answers itself, in seconds;
// 0 at start, loaded from min_expires and max_expires each time a changed
// request goes up.
extern int reg_min_expires;
extern int reg_max_expires;

// A REGISTER with Contact "*" and Expires 0 (the dispatch hook): binds the
// request by its Call-ID and runs it through receive_register.
void remove_all_bindings(sip_packet& request);

// "eventlist" when the request's Event package is dialog and its Supported
// header lists eventlist (any case, parameters cut); else empty.
str eventlist_require(const sip_packet& request);

// Every value of the header, found by its name or compact name, joined with
// ",".
str header_values_joined(const sip_packet& request, const str& name,
                         const str& compact);
