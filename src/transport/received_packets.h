// Repetition detection of received requests.
//
// Every new request is remembered for received_packet_lifetime (32 s, 64*T1
// of RFC 3261) under the key of its server transaction (RFC 3261 section
// 17.2.3): the top Via branch, its sent-by and the method when the branch
// carries the magic cookie "z9hG4bK"; otherwise (RFC 2543 peers) the
// Call-ID, From tag, CSeq number and method, the Via sent-by and branch text.
// The To tag and the Request-URI are left out of the fallback key because a
// response carries the To tag that the system gave it and no Request-URI.
// A request with a key already remembered is a repetition: it is not
// dispatched again, and the last response sent for it, if any, is sent
// again (RFC 3261 sections 17.2.1 and 17.2.2). A CANCEL and the ACK of a
// non-2xx answer share the INVITE's branch but not its method, so they are
// new requests.
//
// The entries are dropped lazily: each call of received_packets_check first
// forgets the entries older than the lifetime, oldest first, and then the
// oldest beyond received_packet_limit, so a flood cannot grow the table
// without bound (an entry then lives at least limit / rate seconds, about
// six and a half seconds at ten thousand new requests a second).
//
// Everything here runs under srv_run_mutex.
#pragma once

#include <deque>
#include <map>

#include "foundation/clock.h"
#include "foundation/ip_port.h"
#include "foundation/str.h"

class sip_packet;

// How long a received request is remembered, and how many at most.
constexpr int received_packet_lifetime_s = 32;
constexpr size_t received_packet_limit = 65536;

// A remembered received request and the last response sent for it.
struct received_packet {
  rtimestamp arrival;   // when the request arrived
  str response;         // bytes of the last response sent; empty when none
  int transport = 0;    // transport code of the response
  str local_socket;     // key of the socket or connection it left through
  ip_port destination;  // where it went
};

// The remembered requests by key.
extern std::map<str, received_packet> received_packets;

// The transaction key of a request, or of a response (by its CSeq method),
// as described above. Empty for a message without a Via.
str received_packet_key(const sip_packet& message);

// Forgets the entries older than the lifetime at now; then looks the request
// up. A new request is remembered (arrival now) and null is returned; for a
// repetition the remembered entry is returned (valid until the next call of
// any function here). A request without a Via is never remembered (null).
const received_packet* received_packets_check(
    const sip_packet& request, rtimestamp now = rtimestamp::now());

// Records the bytes of a response as sent for the remembered request it
// answers (found by received_packet_key of the response), replacing the one
// recorded before. Nothing when no entry matches.
void received_packets_note_response(const sip_packet& response,
                                    const str& bytes, int transport,
                                    const str& local_socket,
                                    const ip_port& destination);

// Forgets every entry.
void received_packets_clear();
// Number of remembered requests.
int received_packets_count();
