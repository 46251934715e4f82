// udp_socket: a copyable handle on a reference-counted UDP socket. Copies
// share one descriptor; the descriptor closes when the last handle goes (or
// on close()). Sockets are non-blocking. A handle is a plain value: the
// owner's big lock (srv_run_mutex for the SIP and RTP sockets,
// ctrl_run_mutex for the application's) guards open, close and the
// destination; send_to and receive may run on any thread that holds a
// handle.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/ip_port.h"
#include "foundation/str.h"

// Size of the receive buffer: the largest datagram that is read whole.
constexpr int udp_receive_buffer_size = 65536;

class udp_socket {
 public:
  // No socket: fd() is -1, local_port() 0.
  udp_socket();
  udp_socket(const udp_socket& other) = default;
  udp_socket& operator=(const udp_socket& other) = default;
  ~udp_socket() = default;

  // Closes the descriptor this handle holds (other handles of it keep theirs
  // and give up the old socket), then creates a non-blocking socket of the
  // address's family and binds it to the address and port:
  // - a 16-byte address gives IPv6, with IPV6_V6ONLY when it is all zero
  //   ("::"); any other length IPv4, an empty address binding to 0.0.0.0;
  // - port 0 lets the system pick one (read back once for local_port);
  // - a port outside 0 to 65535 is refused: "UDP: Illegal port number"
  //   (category 0, level 0), false.
  // Logging: verbose writes "UDP: Opening socket on %s:%d" ("UDP: Opening
  // socket on %s" for port 0) at category 0, level 7, and a failed bind as
  // "UDP: bind() to port %d failed (errno=%d)" at level 0; quiet writes the
  // opening line at level 9 and nothing for a failed bind. On failure the
  // handle is left without a socket. Returns whether the socket is bound.
  bool open(int port, const str& address, bool verbose);

  // Closes the socket of every handle that shares it. Nothing without one.
  void close();

  // The descriptor, -1 without a socket.
  int fd() const;
  // A number given to the socket at each successful open, never given again
  // in the process (a reused descriptor number gets a new one); 0 without a
  // socket.
  uint64_t serial() const;
  // True when the handle has a socket.
  bool is_open() const { return fd() >= 0; }

  // The bound port (0 without a socket).
  int local_port() const;
  // The raw address the socket was opened on (empty for "any" IPv4 when
  // opened with an empty address; 16 zero bytes for "::").
  str local_address() const;
  // Address family of the socket: 4 or 6; 0 without a socket.
  int family() const;

  // IP_TOS (IPV6_TCLASS for IPv6) from a DSCP name ("ef", "cs5", "af41",
  // ...) or a number (decimal DSCP value); "UDP: TOS could not be set"
  // (category 0, level 3) when the name is unknown or the system refuses.
  // An empty name leaves the socket as it is.
  void set_tos(const str& dscp);

  // Asks the kernel for receive and send buffers of these sizes in bytes
  // (SO_RCVBUFFORCE and SO_SNDBUFFORCE where the process may pass the
  // system's maximum, else SO_RCVBUF and SO_SNDBUF, which it caps), then
  // reads back what was granted as getsockopt reports it (the kernel counts
  // twice the asked size for its own overhead). Zeros without a socket.
  void set_buffers(int receive_bytes, int send_bytes, int& granted_receive,
                   int& granted_send);

  // The destination of later send() calls (shared by every handle).
  void set_destination(const ip_port& destination);
  ip_port destination() const;

  // sendto the destination; an empty datagram or no socket sends nothing.
  // Errors are not reported.
  void send(const str& datagram);
  // sendto the given address (IPv4 addresses on an IPv6 socket are sent
  // IPv4-mapped). Returns whether the system took the datagram. A pending
  // ICMP error of an earlier datagram does not fail it.
  bool send_to(const str& datagram, const ip_port& destination);

  // One recvfrom into a buffer of udp_receive_buffer_size bytes. On error
  // (including "would block") the datagram is empty and the sender cleared.
  // An IPv4-mapped IPv6 sender is given as its 4-byte address.
  void receive(str& datagram, ip_port& sender);

  // True when both handles share one socket (or both have none).
  bool operator==(const udp_socket& other) const {
    return state == other.state;
  }

 private:
  struct socket_state;
  std::shared_ptr<socket_state> state;
};

// Called with the descriptor of every bound UDP socket just before it is
// closed (by close, a new open or the last handle going), on the closing
// thread: a waiting set can drop it while the number is still this socket's.
// The default tells nobody; a null hook puts the default back. Set once at
// start-up.
using udp_close_hook = void (*)(int fd);
// Counts every successful open and every close of a bound UDP socket in the
// process: a waiting set rebuilds its list only when this moved.
uint64_t udp_socket_generation();
void set_udp_close_hook(udp_close_hook hook);

// The DSCP value of a name: "ef" 46, "csN" 8N (N 0 to 7), "afXY" 8X + 2Y
// (X 1 to 4, Y 1 to 3), "be" 0, or a decimal number 0 to 63; -1 otherwise.
// The TOS byte is the DSCP value shifted left by 2.
int dscp_value(const str& name);
