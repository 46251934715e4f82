// The SNTP server on the main loop's SNTP sockets (server mode): it listens
// only while setting ip_ntp_port is a port number, answers only sources the
// IP access list accepts, and only client requests (mode 3) of versions 1
// to 4. A reply has stratum 2, reference id 127.0.0.1, the precision of the
// host clock, no root delay or dispersion, the version and poll of the
// request and its transmit timestamp as originate timestamp.
#pragma once

#include <cstdint>

#include "foundation/ip_port.h"
#include "foundation/str.h"
#include "transport/udp_socket.h"

// Length of a request without extensions and of every reply.
constexpr int sntp_packet_length = 48;

// The host's wall clock as a 64-bit NTP timestamp (seconds since 1900 in the
// high half, era 0 wrapping in 2036, fraction in the low half).
uint64_t sntp_now();

// The precision field: the base-2 exponent of the wall clock's resolution,
// rounded up.
int8_t sntp_precision();

// The 48-byte reply to a request received at receive and answered at
// transmit (NTP timestamps); empty when the datagram is no client request of
// a known version.
str sntp_reply(const str& request, uint64_t receive, uint64_t transmit);

// Answers one datagram received on an SNTP socket from source. Runs on the
// main thread with ctrl_run_mutex held.
void sntp_receive(udp_socket& socket, const str& datagram,
                  const ip_port& source);

// Opens the SNTP sockets when ip_ntp_port is a port number, else nothing.
// Returns whether every socket opened (true when off).
bool open_sntp_port();
