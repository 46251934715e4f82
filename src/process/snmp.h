// The SNMP agent on the main loop's SNMP sockets.
#pragma once

#include "foundation/ip_port.h"
#include "foundation/str.h"
#include "transport/udp_socket.h"

// Answers one datagram received on an SNMP socket from source. Runs on the
// main thread with ctrl_run_mutex held.
void snmp_receive(udp_socket& socket, const str& datagram,
                  const ip_port& source);
