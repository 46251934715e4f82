// The receive path: one SIP message from a UDP datagram or cut from a TCP or
// TLS stream, from the wire to dispatch.
//
// - A message of blank bytes only (a CR LF keep-alive) is ignored, with no
//   log line above level 9.
// - A source that the IP access list refuses is dropped ("Rejecting
//   blacklisted IP address %s", category 0, level 8).
// - The message is parsed. What cannot be read well enough to answer is
//   dropped with a log line (category 1, level 5); so is every malformed
//   response (RFC 4475 "scalarlg"). A malformed request is answered 505
//   "Version Not Supported" when its SIP version is not "SIP/2.0" (RFC 3261
//   section 21.5.7), else 400 "Bad Request".
// - The message gets its source, transport and arrival socket key, is
//   traced and counted.
// - A request: a repetition (received_packets.h) is not dispatched again;
//   the response last sent for it is sent again. A new one gets its top Via
//   stamped (via.h) and goes to travel_forward, unless the core is
//   overloaded and it would open new work (refused_for_overload, 503), or
//   the server stops and it is a new call or a REGISTER (503).
//   An ACK first ends the re-sends of the 2xx it acknowledges
//   (response_repetition_ack).
// - A response goes to the client transactions (message_repetition), and
//   on to travel_backward unless they keep it.
//
// Runs under srv_run_mutex.
#pragma once

#include <atomic>

#include "foundation/ip_port.h"
#include "foundation/str.h"

class sip_packet;

// What the receive path did with a message.
enum receive_outcome {
  receive_ignored = 0,     // blank bytes only
  receive_refused = 1,     // the IP access list refused the source
  receive_dropped = 2,     // unreadable, or a malformed response
  receive_answered = 3,    // a malformed request, answered 400 or 505
  receive_repeated = 4,    // a repetition (its last response sent again)
  receive_request = 5,     // a new request, dispatched
  receive_response = 6,    // a response, passed on
  receive_overloaded = 7,  // new work refused with 503 for overload
};

// Takes one message: text as received, the transport code (1 UDP, 2 TCP, 3
// TLS), the source address and the key of the arrival socket or connection.
// loopback: the core's own loopback trunk hands the message in (no access
// list check; the message is marked from_loopback); only loopback_trunk
// passes it.
receive_outcome sip_receive_message(const str& text, int transport,
                                    const ip_port& source,
                                    const str& local_socket,
                                    bool loopback = false);

// Messages that got their source and were traced (received and readable). Read
// by the status pages of the application half.
extern std::atomic<int> sip_receive;
