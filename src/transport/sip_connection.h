// SIP over TCP and TLS: one sip_connection per live stream, accepted from a
// SIP listener or opened on demand to send, kept in sip_connections under
// the peer's address (ip_port_to_text form), each served by a detached
// thread of its own.
//
// The thread holds srv_run_mutex except while it waits on the socket and
// while its TLS session works. It cuts messages out of the stream
// (sip_stream.h) and hands each to the receive path; it flushes output that
// the socket did not take at once.
//
// - At most tcpcon_sip (93, default "256") connections, accepted and
//   outgoing together; one more is closed at once ("SIP: %d connections,
//   closing the one from %s", category 0, level 3). A value of 0 or less
//   lifts the limit.
//   At most sip_connections_per_address of them come from one address; one
//   more is closed at once ("SIP: %d connections from %s, closing the new
//   one", category 0, level 3). When the table is full, the connection
//   without registrations that has been idle longest is closed to make
//   room ("SIP: %d connections, closing the idle one from %s", category 0,
//   level 3); only when every connection carries a registration is the new
//   one refused.
// - A connection is closed when its unprocessed input passes
//   sip_stream_input_limit ("SIP: input from %s passes %d bytes, closing the
//   connection", category 0, level 3), when a message that has begun is not
//   complete within sip_message_deadline ("SIP: no complete message from %s
//   within %d ms, closing the connection", category 0, level 3), when the
//   peer closes or fails, and when it has been idle for
//   sip_connection_idle_limit while it carries no registration ("SIP:
//   closing idle connection from %s", category 0, level 7). Only a complete
//   message makes a connection without registrations active again: bytes
//   of a message or pings alone do not; on one with registrations every
//   byte counts.
// - With echo_keep_alive set, each CR LF CR LF ping is answered with one CR
//   LF; blank bytes between messages are otherwise consumed silently.
// - Every connection waiting to be accepted is taken in at once; what each
//   address opens is served at the pace of sip_rate (80, default "2")
//   connections a second, later ones waiting their turn unread, so that
//   one address's flood cannot keep another's client waiting.
// - An accepted connection that the IP access list refused has no socket and
//   gets no thread. Accepted connections get TCP_NODELAY (as outgoing ones
//   have it), so that an answer is not held back behind the last one.
// - When a connection closes, its thread logs "Registration %s closed
//   connection, removing it" (category 6, level 5) and calls
//   remove_registration for each Call-ID in registration_keys.
// - A TLS connection holds one tls_session in server role; an outgoing one
//   writes first, which makes it a client. The session has a leaf lock of
//   its own (tls_mutex) so that the thread can release srv_run_mutex around
//   the TLS work while senders on other threads write to it. A connection
//   whose handshake is not established sip_tls_handshake_seconds after its
//   turn came (accepted) or it was opened is closed ("TLS: handshake with %s
//   not completed in %d s", category 0, level 5); one whose session failed
//   or was closed by the peer is closed once the alert has been sent; an
//   established one gets a close_notify before it closes. An outgoing
//   connection whose handshake never completed reports a transport error to
//   the client transactions.
#pragma once

#include <map>
#include <memory>
#include <set>

#include "foundation/clock.h"
#include "foundation/ip_port.h"
#include "foundation/mutex.h"
#include "foundation/str.h"
#include "sip/transport_name.h"
#include "transport/sip_stream.h"
#include "transport/tcp_connection.h"

class tls_session;

// How long a connection without registrations may stay idle (60 s).
extern rtimestamp sip_connection_idle_limit;
// How long a message may take from its first byte to its last (5 s).
extern rtimestamp sip_message_deadline;
// The most connections from one peer address, accepted and outgoing.
constexpr int sip_connections_per_address = 64;
// How long a TLS handshake may take.
constexpr int sip_tls_handshake_seconds = 10;
// Longest single wait of a connection thread, so that a connection closed
// by another thread is noticed.
constexpr int sip_connection_wait_ms = 1000;

struct sip_connection {
  sip_connection();
  ~sip_connection();
  sip_connection(const sip_connection&) = delete;
  sip_connection& operator=(const sip_connection&) = delete;

  tcp_connection connection;
  int transport = transport_tcp;  // or transport_tls
  ip_port peer;
  str key;         // in sip_connections: ip_port_to_text(peer)
  str socket_key;  // the listener whose address it speaks for
  bool outgoing = false;
  // Call-IDs of the bindings whose requests come over this connection.
  std::set<str> registration_keys;
  // Answer CR LF CR LF keep-alives with CR LF.
  bool echo_keep_alive = false;
  sip_stream stream;
  rtimestamp last_activity;
  // When the first byte of the message not yet complete arrived; zero when
  // none has begun.
  rtimestamp partial_since;
  // An accepted connection is read from this time on: each address starts
  // at most sip_rate connections a second.
  rtimestamp serve_after;
  // TLS: the session and the lock around it.
  std::unique_ptr<tls_session> tls;
  mutex tls_mutex{"tls_connection"};
  bool received_any = false;  // a byte arrived (an outgoing connect worked)
  // When the TLS handshake must be established; the state of the session
  // as the connection thread last saw it (under tls_mutex).
  rtimestamp tls_deadline;
  bool tls_established = false;
  bool tls_closed = false;
};

// Live SIP connections by peer address text. Under srv_run_mutex.
extern std::map<str, std::shared_ptr<sip_connection>> sip_connections;

// A connection accepted on the listener named by the key, of the transport
// (2 TCP, 3 TLS): registers it in sip_connections and starts its thread. One
// refused by the IP access list (no socket) is dropped; one above
// tcpcon_sip is closed. Called by the SIP network thread under
// srv_run_mutex.
void start_sip_connection(const tcp_connection& connection, int transport,
                          const str& listener_key);

// Sends the bytes on the TCP or TLS connection to the peer address, opening
// one when none is there: a non-blocking connect whose bytes wait until it
// completes, registered in sip_connections with its thread (the key names
// the listener whose address it speaks for; may be empty). False when no
// connection could be had. A connect that fails before any byte came back
// is reported to the client transactions (transaction_transport_error).
// tls_name: the host name a new TLS connection's server certificate must
// name (empty: the chain alone is checked). Under srv_run_mutex.
bool sip_stream_send(int transport, const str& key, const ip_port& peer,
                     const str& bytes, const str& tls_name = str());

// Sends bytes on a connection (through its TLS session for TLS); false when
// the connection has no socket or the send failed. Under srv_run_mutex.
bool sip_connection_send(sip_connection& c, const str& bytes);

// Connections that still have bytes to deliver: output waiting for the
// socket, or an outgoing connection whose connect or TLS handshake is not
// done or whose peer has not answered yet. Under srv_run_mutex.
int sip_connections_sending();

// Shuts every SIP connection down (an established TLS session sends
// close_notify first); each thread then closes its connection,
// removes it from sip_connections and ends. Under srv_run_mutex.
void close_sip_connections();
