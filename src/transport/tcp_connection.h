// TCP sockets: tcp_connection, a copyable handle on a reference-counted
// connection (descriptor, local and remote address, unsent output), and
// tcp_listener, a handle on a listening socket. The last handle closes the
// descriptor without writing the unsent output.
//
// Each connection has a small leaf lock of its own around its descriptor and
// unsent output, so one thread may receive while another sends; callers still
// serialise their protocol state with their big lock (srv_run_mutex for
// SIP, ctrl_run_mutex for the web server and the clients). Sends never raise
// SIGPIPE (MSG_NOSIGNAL).
#pragma once

#include <memory>

#include "foundation/ip_port.h"
#include "foundation/str.h"

// The most bytes one receive() reads.
constexpr int tcp_receive_size = 32768;
// The most bytes one send() hands to the system.
constexpr int tcp_send_chunk = 65536;

class tcp_connection {
 public:
  // An empty handle: no connection state, fd() -1.
  tcp_connection();
  tcp_connection(const tcp_connection& other) = default;
  tcp_connection& operator=(const tcp_connection& other) = default;
  ~tcp_connection() = default;

  // Gives the handle a new connection state (other handles keep the old one)
  // and connects to the address: a 16-byte address gives an IPv6 socket,
  // anything else IPv4. With non_blocking the socket is made non-blocking
  // first and a connect in progress counts as success; without it the
  // connect blocks until it succeeds or fails, and the socket is made
  // non-blocking afterwards. Failures leave fd() at -1 and log at category
  // 0: "Could not set destination %s" (level 0, an address of neither 4 nor
  // 16 bytes or port 0), "Could not open a socket for %s" (level 0), "Could
  // not connect to %s" (level 3), %s being the ip_port_to_text form.
  // Returns whether a socket is connected or connecting.
  bool connect_body(const ip_port& address, bool non_blocking);

  // One receive of at most tcp_receive_size bytes. The empty text on error,
  // when the peer closed, when nothing waits (non-blocking), or without a
  // socket.
  str receive();
  // The same with a status: the byte count (> 0), 0 when nothing waits right
  // now, -1 when the peer closed, on an error or without a socket.
  int receive(str& out);

  // Appends the bytes to the unsent output and sends as much of it as the
  // socket takes without blocking, at most tcp_send_chunk bytes per call;
  // the rest waits for the next call (an empty text only sends what waits).
  // Without a handle or a socket: logs "Could not send via TCP: %d bytes"
  // (category 0, level 1, the count of bytes given), drops the output and
  // returns false. An error other than "would block" logs "Could not send %d
  // bytes" (category 0, level 5), drops the unsent output and returns false.
  // Returns true otherwise, also when everything still waits.
  bool send(const str& bytes);

  // Appends bytes to the unsent output without sending. Without a handle it
  // logs "Could not append PDU because no connection reference available"
  // (category 0, level 0).
  void append_pdu(const str& bytes);

  // A handle is set and unsent output waits.
  bool has_pending_output() const;
  // Bytes of unsent output (0 without a handle).
  int pending_output_size() const;

  // The descriptor, -1 for an empty handle or a closed socket.
  int fd() const;
  // The peer's address and port; empty when not connected.
  ip_port remote_address() const;
  // The local address and port of the socket; empty when not connected.
  ip_port local_address() const;

  // Closes the socket of every handle that shares the state and drops the
  // unsent output; the handles stay set (fd() -1).
  void close();

  // True when the handle has connection state (it may have no socket).
  bool is_set() const { return state != nullptr; }
  bool operator==(const tcp_connection& other) const {
    return state == other.state;
  }

  // A handle on an already connected descriptor (taken over; closed with
  // the last handle), made non-blocking ("Could not set non blocking IO",
  // category 0, level 1, on failure). For tcp_listener::accept and tests.
  static tcp_connection adopt(int fd, const ip_port& remote);

 private:
  struct connection_state;
  std::shared_ptr<connection_state> state;
};

class tcp_listener {
 public:
  // No socket.
  tcp_listener();
  tcp_listener(const tcp_listener& other) = default;
  tcp_listener& operator=(const tcp_listener& other) = default;
  ~tcp_listener() = default;

  // Closes what the handle holds, then opens a non-blocking listening socket
  // bound to the address and port (address family and "::" as in
  // udp_socket::open, SO_REUSEADDR set, port 0 picks one). A port outside 0
  // to 65535 logs "TCP: Illegal port number" (category 0, level 0); a
  // failed bind "TCP: bind() to port %d failed (errno=%d)" (category 0,
  // level 0) when verbose. Returns whether it listens.
  bool open(int port, const str& address, bool verbose);
  void close();

  int fd() const;
  int local_port() const;
  // The raw address it was opened on.
  str local_address() const;

  // Builds a tcp_connection from the pending connection and makes it
  // non-blocking ("Could not set non blocking IO", category 0, level 1, on
  // failure). A peer that the IP access list refuses is closed at once
  // ("Rejecting blacklisted IP address %s", category 0, level 8), which
  // leaves the returned handle set but without a socket (fd() -1), its
  // remote_address still the peer's. With nothing pending (or no socket)
  // the handle is empty (is_set() false).
  tcp_connection accept();

 private:
  struct listener_state;
  std::shared_ptr<listener_state> state;
};
