// ICMP errors on UDP sockets: with IP_RECVERR (IPV6_RECVERR) set, the kernel
// queues an error for each "port unreachable" or "host unreachable" that
// comes back for a datagram, with the destination it was sent to. The client
// transactions use it to move to their next destination at once.
#pragma once

#include "foundation/ip_port.h"

// Sets IP_RECVERR (and IPV6_RECVERR on an IPv6 socket). False when the
// system refused.
bool udp_enable_errors(int fd);

// Takes one queued error from the socket (MSG_ERRQUEUE, never blocks): true
// when there was one, with destination set to where the failed datagram was
// going (empty when the kernel did not say). Errors that are not ICMP
// (local ones) are taken too, with an empty destination.
bool udp_take_error(int fd, ip_port& destination);

// Takes every queued error of the socket and reports each unreachable
// destination to the client transactions (transaction_transport_error, UDP).
// Needs srv_run_mutex. Returns the number of errors taken.
int udp_report_errors(int fd);
