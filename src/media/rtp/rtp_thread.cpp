// The RTP thread: one ppoll over every media socket and a wake-up eventfd,
// the jobs of rtp_thread_queue, one datagram per ready socket, and the
// load figure.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "media/callport/call_port.h"
#include "media/media_threads.h"
#include "media/rtp/media_path.h"
#include "transport/socket_address.h"

namespace {

constexpr int32_t direct_wait_limit_ms = 300;
constexpr int32_t idle_wait_ms = 200;
constexpr int64_t min_wait_us = 100;
constexpr int64_t busy_limit_ns = 50000000;  // 50 ms

std::atomic<int64_t> busy_ns{0};
std::atomic<int64_t> idle_ns{0};

int wake_fd = -1;
std::once_flag wake_once;

void open_wake_descriptor() {
  std::call_once(wake_once, [] {
    wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_fd >= 0) rtp_thread_queue.set_wake_descriptor(wake_fd);
  });
}

// What a poll entry belongs to.
enum entry_kind : int {
  kind_wake,
  kind_rtp,
  kind_rtcp,
  kind_relay,
  kind_multicast,
};

struct watched {
  int kind;
  int port;  // port index for the port kinds
  int line;  // media line of a relay endpoint
  // The last sender of this socket, kept so that an unchanged sender costs
  // no allocation.
  sockaddr_storage last_from;
  socklen_t last_from_length;
  ip_port sender;
};

struct poll_set {
  std::vector<pollfd> fds;
  std::vector<watched> owners;
  size_t used = 0;

  void start() { used = 0; }
  void add(int fd, int kind, int port, int line) {
    if (fd < 0) return;
    if (used == fds.size()) {
      fds.push_back(pollfd{});
      owners.push_back(watched{});
    }
    fds[used] = pollfd{fd, POLLIN, 0};
    watched& w = owners[used];
    if (w.kind != kind || w.port != port || w.line != line) {
      w.last_from_length = 0;
      w.sender.clear();
    }
    w.kind = kind;
    w.port = port;
    w.line = line;
    ++used;
  }
};

void build_set(poll_set& set) {
  set.start();
  set.add(wake_fd, kind_wake, -1, 0);
  for (const auto& entry : call_port_index) {
    int i = entry.second;
    call_port& port = call_ports[i];
    if (port.use_ipv4) {
      set.add(port.rtp_socket4.fd(), kind_rtp, i, 4);
      set.add(port.rtcp_socket4.fd(), kind_rtcp, i, 4);
    }
    if (port.use_ipv6) {
      set.add(port.rtp_socket6.fd(), kind_rtp, i, 6);
      set.add(port.rtcp_socket6.fd(), kind_rtcp, i, 6);
    }
    for (const auto& [line, endpoint] : port.relay_sockets)
      set.add(endpoint.socket.fd(), kind_relay, i, line);
  }
  for (const udp_socket& s : multicast_ports4)
    set.add(s.fd(), kind_multicast, -1, 0);
  for (const udp_socket& s : multicast_ports6)
    set.add(s.fd(), kind_multicast, -1, 0);
}

// The socket an entry stands for, while its port is still the same.
const udp_socket* entry_socket(const watched& w, int fd) {
  if (w.port < 0 || w.port >= call_port_count) return nullptr;
  call_port& port = call_ports[w.port];
  if (port.is_free()) return nullptr;
  const udp_socket* s = nullptr;
  if (w.kind == kind_rtp)
    s = w.line == 4 ? &port.rtp_socket4 : &port.rtp_socket6;
  else if (w.kind == kind_rtcp)
    s = w.line == 4 ? &port.rtcp_socket4 : &port.rtcp_socket6;
  else if (w.kind == kind_relay) {
    auto it = port.relay_sockets.find(w.line);
    if (it != port.relay_sockets.end()) s = &it->second.socket;
  }
  return s && s->fd() == fd ? s : nullptr;
}

// One recvfrom; the sender is reused while it does not change.
bool read_datagram(int fd, watched& w, str& datagram) {
  thread_local char buffer[udp_receive_buffer_size];
  sockaddr_storage from;
  socklen_t from_length = sizeof from;
  ssize_t n = recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT,
                       reinterpret_cast<sockaddr*>(&from), &from_length);
  if (n <= 0) return false;
  if (from_length != w.last_from_length ||
      memcmp(&from, &w.last_from, from_length) != 0) {
    w.sender =
        ip_port_from_sockaddr(reinterpret_cast<sockaddr*>(&from), from_length);
    w.last_from = from;
    w.last_from_length = from_length;
  }
  datagram = str(buffer, int(n));
  return true;
}

void serve_sockets(poll_set& set, rtimestamp wait_end) {
  rtimestamp now = wait_end.is_zero() ? rtimestamp::now() : wait_end;
  for (size_t k = 0; k < set.used; ++k) {
    const pollfd& p = set.fds[k];
    if (!(p.revents & (POLLIN | POLLERR | POLLHUP)) || (p.revents & POLLNVAL))
      continue;
    watched& w = set.owners[k];
    if (w.kind == kind_wake) continue;
    if (w.kind == kind_multicast) {
      char sink[16];
      recv(p.fd, sink, sizeof sink, MSG_DONTWAIT);
      continue;
    }
    if (!entry_socket(w, p.fd)) continue;
    str datagram;
    if (!read_datagram(p.fd, w, datagram)) continue;
    call_port& port = call_ports[w.port];
    if (w.kind == kind_rtp)
      port.receive_rtp(datagram, w.sender, now);
    else if (w.kind == kind_rtcp)
      port.receive_rtcp(datagram, w.sender, now);
    else
      port.receive_relay(w.line, datagram, w.sender, now);
  }
}

void drain_wake() {
  uint64_t count;
  while (read(wake_fd, &count, sizeof count) > 0) {
  }
}

}  // namespace

void rtp_load_account(rtimestamp previous_end, rtimestamp wait_start,
                      rtimestamp wait_end) {
  if (previous_end.is_zero() || wait_start.is_zero() || wait_end.is_zero())
    return;
  int64_t busy = (wait_start - previous_end).value;
  int64_t idle = (wait_end - wait_start).value;
  if (busy < 0 || idle < 0 || busy > busy_limit_ns) return;
  busy_ns.fetch_add(busy, std::memory_order_relaxed);
  idle_ns.fetch_add(idle, std::memory_order_relaxed);
}

int rtp_load_percent() {
  int64_t busy = busy_ns.exchange(0, std::memory_order_relaxed);
  int64_t idle = idle_ns.exchange(0, std::memory_order_relaxed);
  if (busy + idle <= 0) return 0;
  return int(busy * 100 / (busy + idle));
}

void rtp_thread_wake() {
  open_wake_descriptor();
  uint64_t one = 1;
  ssize_t written = write(wake_fd, &one, sizeof one);
  (void)written;  // a full counter wakes the thread as well
}

void rtp_thread_run(const bool volatile* stop) {
  open_wake_descriptor();
  poll_set set;
  rtimestamp previous_end;
  srv_run_mutex.lock();
  for (;;) {
    if (stop && *stop) break;
    build_set(set);
    bool sockets = set.used > 1;
    rtimestamp planned;
    int64_t remembered = 0;
    int32_t ms = rtp_thread_queue.time_to_next(planned, remembered);
    rtimestamp wait_end;
    if (ms == 0) {
      // Due now: look at the sockets without waiting and keep the lock.
      timespec zero{0, 0};
      if (sockets) ppoll(set.fds.data(), set.used, &zero, nullptr);
      planned.clear();
      previous_end.clear();
    } else {
      if (ms < 0 || ms > direct_wait_limit_ms) {
        ms = idle_wait_ms;
        remembered = -1;
      }
      if (planned.is_zero()) planned = rtimestamp::now();
      int64_t us = int64_t(ms) * 1000 - rtimestamp::cpu_offset_us;
      if (us <= 0) us = min_wait_us;
      timespec wait{time_t(us / 1000000), long((us % 1000000) * 1000)};
      srv_run_mutex.unlock();
      int ready = ppoll(set.fds.data(), set.used, &wait, nullptr);
      int error = errno;
      srv_run_mutex.lock();
      wait_end = rtimestamp::now();
      rtp_load_account(previous_end, planned, wait_end);
      previous_end = wait_end;
      if (ready < 0) {
        if (error != EINTR && error != EBADF && log_enabled(0, 4))
          log_write(0, 4, str::format("select returns error %d", error),
                    str::null);
        continue;
      }
      if (ready > 0) {
        if (set.fds[0].revents & POLLIN) {
          drain_wake();
          // Woken for a new first entry or a new port: plan again.
          if (ready == 1) continue;
        }
        serve_sockets(set, wait_end);
        continue;
      }
    }
    if (remembered > 0 && rtp_thread_queue.first_id() == remembered)
      rtp_thread_queue.fire_first();
    serve_sockets(set, wait_end);
  }
  srv_run_mutex.unlock();
}

void rtp_thread() {
  for (;;) rtp_thread_run(nullptr);
}
