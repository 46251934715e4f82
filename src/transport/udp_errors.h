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
// going (empty when the kernel did not say) and payload to the part of that
// datagram the ICMP message quoted (at most udp_error_payload_limit bytes).
// Errors that are not ICMP (local ones) are taken too, with an empty
// destination.
constexpr int udp_error_payload_limit = 2048;
bool udp_take_error(int fd, ip_port& destination, str& payload);

// What a quoted datagram says about the request it carried: a SIP request
// with a top Via gives its branch; a SIP response gives "response" true
// (an answer of ours no transaction waits on); anything else (a cut
// datagram, a keep-alive) gives neither.
struct quoted_datagram {
  str branch;
  bool response = false;
};
quoted_datagram udp_quoted_datagram(const str& payload);

// Takes every queued error of the socket and reports each unreachable
// destination to the client transactions (transaction_unreachable, UDP)
// with the branch of the quoted request; errors for our responses are
// dropped. Needs srv_run_mutex. Returns the number of errors taken.
int udp_report_errors(int fd);
