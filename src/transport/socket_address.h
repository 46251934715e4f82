// Conversions between ip_port and the system's socket addresses, for the
// socket files of the transport. Pure, no lock.
#pragma once

#include <sys/socket.h>

#include "foundation/ip_port.h"

// Fills storage from the raw address (16 bytes: IPv6; else IPv4, empty
// meaning 0.0.0.0) and port; returns the length to pass to the system.
socklen_t sockaddr_from_ip_port(const ip_port& address,
                                sockaddr_storage& storage);
// The same for an IPv6 socket: a 4-byte address becomes IPv4-mapped.
socklen_t sockaddr6_from_ip_port(const ip_port& address,
                                 sockaddr_storage& storage);
// The raw address and port of a socket address; an IPv4-mapped IPv6 address
// is given as its 4 bytes. Empty for another family.
ip_port ip_port_from_sockaddr(const sockaddr* address, socklen_t length);
