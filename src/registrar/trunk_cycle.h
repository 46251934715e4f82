// The registration cycle of a trunk (the class operations are declared in
// trunk.h): STUN stage, proxy discovery with the DISCOVER pseudo-request,
// REGISTER, response, refresh. These are the entries the transport calls;
// all under srv_run_mutex.
#pragma once

#include <climits>

#include "foundation/ip_port.h"
#include "foundation/str.h"

class sip_packet;

// A DISCOVER of the trunk resolved a destination: its transport, address
// and port join trusted_pending. Nothing for an unknown trunk.
void add_to_trusted(const str& trunk, int transport, const ip_port& address);
// A DISCOVER of the trunk ended (or the trunk has no outbound proxy):
// trusted takes the pending set, the learned connection is forgotten when
// that set differs from the last one (a discovery that finds the same proxy
// keeps it, and its keep-alives go on), the addresses are logged and a
// registering trunk sends its REGISTER. Nothing for an unknown trunk.
void finish_trusted_address(const str& trunk);

// Response dispatch: a REGISTER response whose Call-ID is a trunk's goes to
// that trunk's register_response; true when a trunk took it.
bool trunk_register_response(sip_packet& response);

// A number of seconds in a header or parameter text: blanks, an optional
// sign and decimal digits, nothing else but blanks after; a value too large
// for 32 bits gives INT_MAX (or INT_MIN), any other text 0.
int trunk_seconds(const str& text);
