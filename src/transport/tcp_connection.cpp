#include "transport/tcp_connection.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/mutex.h"
#include "foundation/text_util.h"
#include "transport/access_list.h"
#include "transport/socket_address.h"

struct tcp_connection::connection_state {
  mutex lock{"tcp_connection"};  // fd and output; a leaf
  int fd = -1;
  ip_port remote;
  ip_port local;
  str output;  // unsent bytes
  ~connection_state() {
    if (fd >= 0) ::close(fd);
  }
};

struct tcp_listener::listener_state {
  int fd = -1;
  int port = 0;
  str address;
  ~listener_state() {
    if (fd >= 0) ::close(fd);
  }
};

namespace {

void log_line(int level, const str& text) {
  if (log_enabled(log_general, level))
    log_write(log_general, level, text, str::null);
}

bool set_non_blocking(int fd) {
  int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool all_zero(const str& bytes) {
  for (int i = 0; i < bytes.length(); ++i)
    if (bytes[i] != 0) return false;
  return true;
}

ip_port socket_local(int fd) {
  sockaddr_storage sa;
  socklen_t len = sizeof sa;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
    return ip_port();
  return ip_port_from_sockaddr(reinterpret_cast<sockaddr*>(&sa), len);
}

}  // namespace

// ---- tcp_connection ---------------------------------------------------------

tcp_connection::tcp_connection() {}

tcp_connection tcp_connection::adopt(int fd, const ip_port& remote) {
  tcp_connection c;
  c.state = std::make_shared<connection_state>();
  c.state->fd = fd;
  c.state->remote = remote;
  if (fd >= 0) {
    c.state->local = socket_local(fd);
    if (!set_non_blocking(fd)) log_line(1, "Could not set non blocking IO");
  }
  return c;
}

bool tcp_connection::connect_body(const ip_port& address, bool non_blocking) {
  state = std::make_shared<connection_state>();
  str text = ip_port_to_text(address);
  int length = address.address.length();
  if ((length != 4 && length != 16) || address.port <= 0 ||
      address.port > 65535) {
    log_line(0, str::format("Could not set destination %s", &text));
    return false;
  }
  int fd =
      socket(length == 16 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    int err = errno;
    str why = errno_message(err);
    log_line(0, str::format("Could not open a socket for %s (errno=%d, %s)",
                            &text, err, &why));
    return false;
  }
  if (non_blocking && !set_non_blocking(fd))
    log_line(1, "Could not set non blocking IO");
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  sockaddr_storage sa;
  socklen_t len = sockaddr_from_ip_port(address, sa);
  int rc;
  do {
    rc = connect(fd, reinterpret_cast<sockaddr*>(&sa), len);
  } while (rc != 0 && errno == EINTR && !non_blocking);
  if (rc != 0 && !(non_blocking && errno == EINPROGRESS)) {
    int err = errno;
    ::close(fd);
    str why = errno_message(err);
    log_line(3, str::format("Could not connect to %s (errno=%d, %s)", &text,
                            err, &why));
    return false;
  }
  if (!non_blocking && !set_non_blocking(fd))
    log_line(1, "Could not set non blocking IO");
  state->fd = fd;
  state->remote = address;
  state->local = socket_local(fd);
  return true;
}

int tcp_connection::receive(str& out) {
  out.clear();
  if (!state) return -1;
  char buffer[tcp_receive_size];
  state->lock.lock();
  int fd = state->fd;
  state->lock.unlock();
  if (fd < 0) return -1;
  ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n > 0) {
    out = str(buffer, int(n));
    return int(n);
  }
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
    return 0;
  return -1;
}

str tcp_connection::receive() {
  str out;
  receive(out);
  return out;
}

bool tcp_connection::send(const str& bytes) {
  if (!state) {
    log_line(1,
             str::format("Could not send via TCP: %d bytes", bytes.length()));
    return false;
  }
  state->lock.lock();
  if (state->fd < 0) {
    state->output.clear();
    state->lock.unlock();
    log_line(1,
             str::format("Could not send via TCP: %d bytes", bytes.length()));
    return false;
  }
  state->output += bytes;
  int n = state->output.length();
  if (n > tcp_send_chunk) n = tcp_send_chunk;
  if (n == 0) {
    state->lock.unlock();
    return true;
  }
  ssize_t sent = ::send(state->fd, state->output.data(), size_t(n),
                        MSG_NOSIGNAL | MSG_DONTWAIT);
  if (sent < 0) {
    int err = errno;
    if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR ||
        err == ENOTCONN) {
      // Would block, or a non-blocking connect still in progress.
      state->lock.unlock();
      return true;
    }
    int dropped = state->output.length();
    state->output.clear();
    state->lock.unlock();
    log_line(5, str::format("Could not send %d bytes", dropped));
    return false;
  }
  state->output = state->output.substr(int(sent));
  state->lock.unlock();
  return true;
}

void tcp_connection::append_pdu(const str& bytes) {
  if (!state) {
    log_line(0,
             "Could not append PDU because no connection reference available");
    return;
  }
  state->lock.lock();
  state->output += bytes;
  state->lock.unlock();
}

bool tcp_connection::has_pending_output() const {
  return pending_output_size() > 0;
}

int tcp_connection::pending_output_size() const {
  if (!state) return 0;
  state->lock.lock();
  int n = state->output.length();
  state->lock.unlock();
  return n;
}

int tcp_connection::fd() const {
  if (!state) return -1;
  state->lock.lock();
  int fd = state->fd;
  state->lock.unlock();
  return fd;
}

ip_port tcp_connection::remote_address() const {
  if (!state) return ip_port();
  state->lock.lock();
  ip_port r = state->remote;
  state->lock.unlock();
  return r;
}

ip_port tcp_connection::local_address() const {
  if (!state) return ip_port();
  state->lock.lock();
  ip_port r = state->fd >= 0 ? state->local : ip_port();
  state->lock.unlock();
  return r;
}

void tcp_connection::close() {
  if (!state) return;
  state->lock.lock();
  if (state->fd >= 0) ::close(state->fd);
  state->fd = -1;
  state->output.clear();
  state->lock.unlock();
}

// ---- tcp_listener -----------------------------------------------------------

tcp_listener::tcp_listener() {}

bool tcp_listener::open(int port, const str& address, bool verbose) {
  close();
  if (port < 0 || port > 65535) {
    log_line(0, "TCP: Illegal port number");
    return false;
  }
  bool v6 = address.length() == 16;
  int fd = socket(v6 ? AF_INET6 : AF_INET,
                  SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (v6 && all_zero(address))
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  ip_port local;
  local.address = v6 || address.length() == 4 ? address : str::null;
  local.port = port;
  sockaddr_storage sa;
  socklen_t len = sockaddr_from_ip_port(local, sa);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0 ||
      listen(fd, SOMAXCONN) != 0) {
    int err = errno;
    ::close(fd);
    if (verbose) {
      str why = errno_message(err);
      log_line(0, str::format("TCP: bind() to port %d failed (errno=%d, %s)",
                              port, err, &why));
    }
    return false;
  }
  state = std::make_shared<listener_state>();
  state->fd = fd;
  state->port = port ? port : socket_local(fd).port;
  state->address = address;
  return true;
}

void tcp_listener::close() {
  if (!state) return;
  if (state->fd >= 0) ::close(state->fd);
  state->fd = -1;
  state->port = 0;
}

int tcp_listener::fd() const { return state ? state->fd : -1; }

int tcp_listener::local_port() const {
  return state && state->fd >= 0 ? state->port : 0;
}

str tcp_listener::local_address() const {
  return state ? state->address : str::null;
}

tcp_connection tcp_listener::accept() {
  if (fd() < 0) return tcp_connection();
  sockaddr_storage sa;
  socklen_t len = sizeof sa;
  int fd;
  do {
    fd = accept4(state->fd, reinterpret_cast<sockaddr*>(&sa), &len,
                 SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return tcp_connection();
  ip_port remote = ip_port_from_sockaddr(reinterpret_cast<sockaddr*>(&sa), len);
  if (!access_list::check(remote)) {
    ::close(fd);
    if (log_enabled(log_general, 8)) {
      str text = ip_to_text(remote.address, 0);
      log_write(log_general, 8,
                str::format("Rejecting blacklisted IP address %s", &text),
                str::null);
    }
    return tcp_connection::adopt(-1, remote);
  }
  return tcp_connection::adopt(fd, remote);
}
