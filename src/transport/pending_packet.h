// Client transactions: a request that the core sends becomes a
// pending_packet (the request, its destination work list, its re-send,
// time-out and failover jobs) kept in pending_packets until its final
// response, its time-out or the failure of every destination.
// Everything here runs under srv_run_mutex (the SIP work-queue thread, the
// network thread or a SIP connection thread).
//
// Timers and next hops: transaction_timers.h and destinations.h.
// - The top Via is "SIP/2.0/<TRANSPORT> {x-pre-adr}:{x-pre-port}" with
//   "branch=z9hG4bK" and a random part from the kernel's generator, and a
//   bare "rport".
// - A CANCEL and the ACK of a non-2xx final reuse the INVITE's branch and go
//   where its INVITE went; the ACK of a 2xx gets a new branch and is
//   resolved anew. An ACK is sent once and is no transaction.
// - Each destination of the work list is tried with a new branch (a new
//   transaction, RFC 3263 4.3): after 8*T1 without any response over UDP, at
//   once when the send fails or the transport reports the destination
//   unreachable (ICMP error, failed connect). The transaction still ends at
//   its time-out counted from the first send.
// - Made-up finals carry sip_packet::made_up: 408 "Request Timeout" on
//   time-out, 503 "Service Unavailable" when nothing resolves or every
//   destination failed at transport level.
// - A challenge (401 or 407 with WWW-Authenticate or Proxy-Authenticate) is
//   answered at most once per request: the retry is a new transaction with a
//   new branch and the next CSeq number; an INVITE's challenge is ACKed
//   first. A second challenge reaches the owner.
// - A completed non-INVITE transaction over UDP absorbs repeated finals for
//   T4 (5 s); a repeated 2xx to an INVITE goes on to its owner, which ACKs it
//   again.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "foundation/clock.h"
#include "foundation/ip_port.h"
#include "foundation/str.h"
#include "foundation/timeout.h"
#include "sip/sip_packet.h"
#include "transport/destinations.h"

// What the client transactions need of the rest of the core: the SIP
// sockets (sip_transport_send, sip_local_address), the response dispatch
// (travel_backward) for made-up finals and the client digest answer
// (add_challenge_answer). The trusted-address reports of a DISCOVER point at
// neutral defaults (nobody is told) until the trunks set them. Tests put
// their own.
struct transaction_links {
  // Sends the bytes from the socket named by the key (empty: the first one
  // of the transport) to the destination; false when it failed at once.
  bool (*send)(const str& socket_key, const sip_destination& destination,
               const str& bytes);
  // The local SIP address used towards the destination, for placeholders.
  ip_port (*local_address)(const str& socket_key, int transport,
                           const str& raw_destination);
  // Hands a made-up final response to the owner of its request.
  void (*deliver)(sip_packet& response);
  // Adds the answer to the challenges to the request copy; true when a
  // header was added.
  bool (*answer_challenge)(sip_packet& request, const std::vector<str>& www,
                           const std::vector<str>& proxy, const str& user,
                           const str& password, int call_port_index);
  // A DISCOVER reports each resolved destination, then its end.
  void (*add_to_trusted)(const str& trunk, int transport,
                         const ip_port& address);
  void (*finish_trusted_address)(const str& trunk);
};
extern transaction_links transaction_hooks;
// The neutral defaults, for tests that put them back.
transaction_links default_transaction_links();

class pending_packet {
 public:
  pending_packet() = default;
  pending_packet(const pending_packet&) = delete;
  pending_packet& operator=(const pending_packet&) = delete;

  str key;             // CSeq method, " " and the current branch
  sip_packet request;  // as given, with its CSeq number, without our Via
  str branch;
  std::vector<sip_destination> destinations;  // the work list
  int current = -1;            // destination being tried, -1 while resolving
  std::vector<str> requested;  // DNS questions asked ("type name")
  bool provisional = false;    // a provisional response came
  bool responded = false;      // any response came from the current one
  bool completed = false;      // final came; absorbing repeats
  int transport_failures = 0;  // destinations that failed at transport level
  int attempts = 0;            // destinations tried
  int challenges_answered = 0;
  int64_t interval_ms = 0;  // last re-send interval
  str wire;                 // bytes of the current attempt
  rtimestamp started;
  rtimestamp last_send;    // latest send to the current destination
  timeout retransmit_job;  // Timer A / E
  timeout timeout_job;     // Timer B / F (and T4 once completed)
  timeout failover_job;    // next destination without a response
};

// Open client transactions by key. Clearing the map destroys them, which
// cancels their jobs.
extern std::map<str, std::unique_ptr<pending_packet>> pending_packets;

// Starts a client transaction for the request: sets its CSeq number from the
// dialog counter (dialog_cseqs_number), its branch, resolves its next hop and
// sends it; the outcome reaches the owner as responses (through dispatch) or
// as a made-up final through transaction_hooks.deliver. A DISCOVER is only
// resolved and reported. Needs srv_run_mutex.
void send_request_packet(const sip_packet& request);

// Matches a received response to its pending request (top Via branch and
// CSeq method). Returns true when the transaction layer took it (a repeated
// final, a challenge answered by a retry): dispatch then passes it on to
// nobody. False for every other response, matched or not. Needs
// srv_run_mutex.
bool message_repetition(sip_packet& response);

// The transport could not reach the destination (failed connect, closed
// connection): every transaction trying it moves on to its next destination
// at once. Needs srv_run_mutex.
void transaction_transport_error(const sip_destination& destination);

// How recent a send must be for an ICMP error without a branch to count
// against it.
constexpr int64_t unreachable_window_ms = 1000;
// An ICMP error came back for a datagram to the UDP destination. It counts
// only against a transaction trying that destination that has had no
// response from it: the one of that branch when the quoted request gave
// one, else those whose latest send there is at most unreachable_window_ms
// old. Those move on at once (and mark the destination failed). An error
// that matches nothing is dropped: a stale error never fails a registrar
// that answers. Needs srv_run_mutex.
void transaction_unreachable(const sip_destination& destination,
                             const str& branch);

// One line per open transaction: method, Call-ID, destination and state.
str pending_packets_status_list();

// A new branch: "z9hG4bK" and 16 random characters.
str new_via_branch();
// The branch parameter of a Via value; empty when none.
str via_branch(const str& via);
