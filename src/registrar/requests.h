// Requests to registered devices and requests from them outside any call
// leg.
//
// reg_in::send_request routes a request along the binding's route set: with
// a loose first route ("lr") the Request-URI is the device's Contact (the
// last entry) and the rest are Route headers; otherwise the first entry is
// the Request-URI (strict routing) and the rest, the Contact last, are Route
// headers. A binding with a flow sends to its source over its transport.
// The account's credentials answer a challenge of the device. An empty
// route set sends nothing ("Empty Route set, not sending NOTIFY", category
// 1, level 5).
//
// reg_in::send_notify sends a NOTIFY of the binding's own package in the
// subscription dialog (From with the tag of the 2xx that accepted the
// SUBSCRIBE, "active;expires=" the seconds left of that 2xx's Expires) and a
// NOTIFY of any other package under a Call-ID of that package
// ("terminated;reason=noresource", To without tag).
//
// Decision: a TAPI client request is taken only from the binding's own
// source address and transport; from elsewhere it is not handled (dispatch
// answers 500).
//
// Everything here runs under srv_run_mutex.
#pragma once

#include "foundation/str.h"

class sip_packet;

// The Call-ID of the binding that the request came from: the one binding
// under the request's ipadr2regs key whose From user part is the request's;
// among several, the only answered one without an event package (the
// REGISTER binding of a phone that also subscribes from there; a SUBSCRIBE
// still being challenged has no package yet). Empty for none, and
// for an ambiguity ("Cannot determine from what registration the request
// was sent", category 1, level 5). Linear in the bindings of that address
// and user.
str registration_of_request(const sip_packet& request);

// A request of no call port in the dialog of the binding of its Call-ID:
// true, answered 200 "Ok" and (with a body) passed up as TAPI, when the
// binding is an "x-tapi" subscription, the request comes from the binding's
// source and transport and its Content-Type is "application/x-tapi"; false
// otherwise.
bool receive_tapi_notify(sip_packet& request);
