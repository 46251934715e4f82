// Names of the transport codes: 1 UDP, 2 TCP, 3 TLS.
#pragma once

#include "foundation/ip_port.h"
#include "foundation/str.h"

// The transport codes of packets, bindings and destinations; 0 is none.
constexpr int transport_udp = 1;
constexpr int transport_tcp = 2;
constexpr int transport_tls = 3;

// A copy of c_udp, c_tcp or c_tls for the codes 1, 2 and 3; str::null for any
// other code. No failure, no side effect.
str transport_name(int code);

// 1 for "udp", 2 for "tcp", 3 for "tls", compared without case as SIP
// transport names are; 0 for any other text.
int transport_from_name(const str& name);

// "name:[addr]:port" for a 16-byte address, else "name:addr:port", name being
// transport_name of the code (1 "udp", 2 "tcp", 3 "tls"; empty otherwise).
str transport_ip_port_to_text(int transport, const ip_port& ep);
