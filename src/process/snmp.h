// The SNMP agent on the main loop's SNMP sockets: version 1, GetRequest only,
// sixteen INTEGER scalars under the enterprise arc 1.3.6.1.4.1.32473 (the
// number reserved for documentation), scalar n at <arc>.1.<n>.0.
//
// Answers: a GetRequest gets a GetResponse with every variable; an unknown
// OID gets error-status noSuchName with the error-index of that variable;
// a GetNextRequest or SetRequest gets noSuchName on its first variable. No
// answer at all to a wrong community (compared byte for byte with setting
// ip_snmp_community), a source outside a non-empty snmp_trusted_ip, another
// version (2c, 3) or a malformed message. Log lines in category 7.
#pragma once

#include <cstdint>

#include "foundation/ip_port.h"
#include "foundation/str.h"
#include "transport/udp_socket.h"

// Number of scalars: <arc>.1.1.0 to <arc>.1.16.0.
constexpr int snmp_scalar_count = 16;

// The current value of scalar n (1 to snmp_scalar_count) before the 2^31
// reduction; 0 for any other n. Caller holds ctrl_run_mutex (it takes
// srv_run_mutex itself for the core's counts).
uint64_t snmp_scalar_value(int n);

// The value as sent: non-negative, a counter above 2^31-1 reduced modulo
// 2^31.
int32_t snmp_integer(uint64_t value);

// The reply to one datagram from source; empty when none is due. Caller
// holds ctrl_run_mutex.
str snmp_answer(const str& datagram, const ip_port& source);

// Answers one datagram received on an SNMP socket from source. Runs on the
// main thread with ctrl_run_mutex held.
void snmp_receive(udp_socket& socket, const str& datagram,
                  const ip_port& source);
