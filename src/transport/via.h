// Reading and stamping the top Via of a received request.
//
// A Via value is "SIP/2.0/UDP host[:port]" followed by ";" parameters. The
// functions here read it as text; none of them allocates a parsed form.
//
// Stamping (RFC 3581 section 4, RFC 3261 section 18.2.1):
// - "received" with the source address is set when the sent-by host differs
//   from the source address (a host name always differs), and "rport" with
//   the source port is then set as well, asked for or not;
// - otherwise a "rport" that the Via carries (with or without a value) gets
//   the source port.
// Existing "received" and "rport" parameters are replaced. When "received"
// is set, both go to the end of the parameter list as
// ";received=ADDRESS;rport=PORT" (IPv6 without brackets).
//
// Pure functions on values; the caller owns the message (srv_run_mutex in the
// server).
#pragma once

#include "foundation/ip_port.h"
#include "foundation/str.h"

class sip_packet;

// The sent-by of a Via value: the text after the protocol and its blanks, up
// to the first ";" (trimmed). Empty when the value has none.
str via_sent_by(const str& via);
// The value of a Via parameter (name without case); empty when absent or
// without a value. via_has_param tells the two apart.
str via_param(const str& via, const str& name);
bool via_has_param(const str& via, const str& name);
// The Via value with the parameter removed (every occurrence, name without
// case).
str via_remove_param(const str& via, const str& name);

// Whether the sent-by of the Via names the source: the same address (an IP
// literal host) and the same port (5060 when the Via gives none).
bool via_matches_source(const str& via, const ip_port& source);

// The Via value stamped for a request received from source (see above).
str via_stamped(const str& via, const ip_port& source);
// Stamps the top Via of the message in place; nothing without a Via or a
// source address.
void via_stamp(sip_packet& request);
