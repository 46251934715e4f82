#include "transport/udp_socket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/text_util.h"
#include "transport/socket_address.h"

namespace {

// The errors an ICMP message leaves pending on a socket.
bool earlier_datagram_error(int error) {
  return error == ECONNREFUSED || error == EHOSTUNREACH ||
         error == ENETUNREACH || error == EHOSTDOWN;
}

// The default of the close hook: nobody is told.
void nobody_told(int) {}

std::atomic<udp_close_hook> close_hook{nobody_told};
std::atomic<uint64_t> last_serial{0};
std::atomic<uint64_t> generation{0};

// Every close of a bound socket: the hook first, while the number is ours.
void close_bound(int fd) {
  close_hook.load(std::memory_order_acquire)(fd);
  ::close(fd);
  generation.fetch_add(1, std::memory_order_release);
}

}  // namespace

uint64_t udp_socket_generation() {
  return generation.load(std::memory_order_acquire);
}

void set_udp_close_hook(udp_close_hook hook) {
  close_hook.store(hook ? hook : nobody_told, std::memory_order_release);
}

struct udp_socket::socket_state {
  int fd = -1;
  uint64_t serial = 0;  // given at each successful open
  int port = 0;         // bound port, read back once for port 0
  int family = 0;
  str address;  // as given to open
  ip_port destination;
  ~socket_state() {
    if (fd >= 0) close_bound(fd);
  }
};

namespace {

bool all_zero(const str& bytes) {
  for (int i = 0; i < bytes.length(); ++i)
    if (bytes[i] != 0) return false;
  return true;
}

void log_line(int level, const str& text) {
  if (log_enabled(log_general, level))
    log_write(log_general, level, text, str::null);
}

}  // namespace

udp_socket::udp_socket() {}

bool udp_socket::open(int port, const str& address, bool verbose) {
  if (state && state->fd >= 0) {
    close_bound(state->fd);
    state->fd = -1;
    state->port = 0;
    state->family = 0;
  }
  if (port < 0 || port > 65535) {
    log_line(0, "UDP: Illegal port number");
    return false;
  }
  if (!state) state = std::make_shared<socket_state>();
  bool v6 = address.length() == 16;
  str shown = ip_to_text(address, 1);  // IPv6 in brackets
  int open_level = verbose ? 7 : 9;
  if (log_enabled(log_general, open_level)) {
    if (port)
      log_write(log_general, open_level,
                str::format("UDP: Opening socket on %s:%d", &shown, port),
                str::null);
    else
      log_write(log_general, open_level,
                str::format("UDP: Opening socket on %s", &shown), str::null);
  }
  int fd = socket(v6 ? AF_INET6 : AF_INET,
                  SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    int err = errno;
    if (verbose && log_enabled(log_general, 0)) {
      str why = errno_message(err);
      log_write(log_general, 0,
                str::format("UDP: bind() to port %d failed (errno=%d, %s)",
                            port, err, &why),
                str::null);
    }
    return false;
  }
  if (v6 && all_zero(address)) {
    int on = 1;
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  }
  ip_port local;
  local.address = v6 || address.length() == 4 ? address : str::null;
  local.port = port;
  sockaddr_storage sa;
  socklen_t len = sockaddr_from_ip_port(local, sa);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0) {
    int err = errno;
    ::close(fd);
    if (verbose && log_enabled(log_general, 0)) {
      str why = errno_message(err);
      log_write(log_general, 0,
                str::format("UDP: bind() to port %d failed (errno=%d, %s)",
                            port, err, &why),
                str::null);
    }
    return false;
  }
  if (port == 0) {
    sockaddr_storage got;
    socklen_t got_len = sizeof got;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&got), &got_len) == 0)
      port = ip_port_from_sockaddr(reinterpret_cast<sockaddr*>(&got), got_len)
                 .port;
  }
  state->fd = fd;
  state->serial = last_serial.fetch_add(1, std::memory_order_relaxed) + 1;
  generation.fetch_add(1, std::memory_order_release);
  state->port = port;
  state->family = v6 ? 6 : 4;
  state->address = address;
  return true;
}

void udp_socket::close() {
  if (!state || state->fd < 0) return;
  close_bound(state->fd);
  state->fd = -1;
  state->port = 0;
  state->family = 0;
}

int udp_socket::fd() const { return state ? state->fd : -1; }

uint64_t udp_socket::serial() const {
  return state && state->fd >= 0 ? state->serial : 0;
}

int udp_socket::local_port() const {
  return state && state->fd >= 0 ? state->port : 0;
}

str udp_socket::local_address() const {
  return state ? state->address : str::null;
}

int udp_socket::family() const {
  return state && state->fd >= 0 ? state->family : 0;
}

int dscp_value(const str& name) {
  str n = to_lower(name);
  if (n.empty()) return -1;
  if (n == "ef") return 46;
  if (n == "be") return 0;
  if (n.length() == 3 && n[0] == 'c' && n[1] == 's' && n[2] >= '0' &&
      n[2] <= '7')
    return 8 * (n[2] - '0');
  if (n.length() == 4 && n[0] == 'a' && n[1] == 'f' && n[2] >= '1' &&
      n[2] <= '4' && n[3] >= '1' && n[3] <= '3')
    return 8 * (n[2] - '0') + 2 * (n[3] - '0');
  for (int i = 0; i < n.length(); ++i)
    if (n[i] < '0' || n[i] > '9') return -1;
  if (n.length() > 2) return -1;
  int v = n.to_int();
  return v <= 63 ? v : -1;
}

void udp_socket::set_tos(const str& dscp) {
  if (dscp.empty()) return;
  int value = dscp_value(dscp);
  bool ok = value >= 0 && fd() >= 0;
  if (ok) {
    int tos = value << 2;
    if (state->family == 6)
      ok = setsockopt(state->fd, IPPROTO_IPV6, IPV6_TCLASS, &tos, sizeof tos) ==
           0;
    else
      ok = setsockopt(state->fd, IPPROTO_IP, IP_TOS, &tos, sizeof tos) == 0;
  }
  if (!ok) log_line(3, "UDP: TOS could not be set");
}

void udp_socket::set_destination(const ip_port& destination) {
  if (!state) state = std::make_shared<socket_state>();
  state->destination = destination;
}

ip_port udp_socket::destination() const {
  return state ? state->destination : ip_port();
}

void udp_socket::send(const str& datagram) {
  if (!state || datagram.empty()) return;
  send_to(datagram, state->destination);
}

bool udp_socket::send_to(const str& datagram, const ip_port& destination) {
  if (datagram.empty() || fd() < 0) return false;
  sockaddr_storage sa;
  socklen_t len = state->family == 6 ? sockaddr6_from_ip_port(destination, sa)
                                     : sockaddr_from_ip_port(destination, sa);
  if (state->family == 4 && destination.address.length() == 16) return false;
  ssize_t n = sendto(state->fd, datagram.data(), size_t(datagram.length()),
                     MSG_NOSIGNAL | MSG_DONTWAIT,
                     reinterpret_cast<sockaddr*>(&sa), len);
  // An ICMP error of an earlier datagram (IP_RECVERR) fails the next send
  // to any address once, without sending it; the error stays queued for
  // its own destination. This datagram goes again.
  if (n < 0 && earlier_datagram_error(errno))
    n = sendto(state->fd, datagram.data(), size_t(datagram.length()),
               MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa),
               len);
  return n == datagram.length();
}

void udp_socket::receive(str& datagram, ip_port& sender) {
  datagram.clear();
  sender.clear();
  if (fd() < 0) return;
  thread_local char buffer[udp_receive_buffer_size];
  sockaddr_storage from;
  socklen_t from_len = sizeof from;
  ssize_t n = recvfrom(state->fd, buffer, sizeof buffer, MSG_DONTWAIT,
                       reinterpret_cast<sockaddr*>(&from), &from_len);
  if (n <= 0) return;
  datagram = str(buffer, int(n));
  sender = ip_port_from_sockaddr(reinterpret_cast<sockaddr*>(&from), from_len);
}

void udp_socket::set_buffers(int receive_bytes, int send_bytes,
                             int& granted_receive, int& granted_send) {
  granted_receive = granted_send = 0;
  int fd = this->fd();
  if (fd < 0) return;
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &receive_bytes,
                 sizeof receive_bytes) != 0)
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_bytes, sizeof receive_bytes);
  if (setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &send_bytes,
                 sizeof send_bytes) != 0)
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send_bytes, sizeof send_bytes);
  socklen_t len = sizeof granted_receive;
  getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted_receive, &len);
  len = sizeof granted_send;
  getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &granted_send, &len);
}
