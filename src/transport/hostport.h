// Small texts of the transport: host and port of a "host:port" text, and the
// transport codes (1 UDP, 2 TCP, 3 TLS; see sip/transport_name.h for names).
// Pure functions, no lock.
#pragma once

#include "foundation/str.h"

// The host of a host-and-port text, trimmed of blanks: the text between "["
// and "]" for a bracketed IPv6 address, else the text before the first ":";
// the whole (trimmed) text when there is no ":", and also when it holds
// more than one ":" outside brackets (an IPv6 address without a port).
// "[::1]:5060" gives "::1", " example.com : 25 " gives "example.com".
str hostport_host(const str& text);
// The text after the first ":" outside brackets, trimmed; empty when none
// and for an unbracketed IPv6 address. "[::1]:5060" gives "5060", "host"
// gives "".
str hostport_port(const str& text);

// True for the code 1 (UDP).
bool transport_is_udp(int code);
