// The RTP thread: one level-triggered epoll set over every media socket and
// a wake-up eventfd, the jobs of rtp_thread_queue, the datagrams of each
// ready socket read in batches, and the load figure.
#include <sys/epoll.h>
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
#include "media/audio/moh_receiver.h"
#include "media/callport/call_port.h"
#include "media/media_threads.h"
#include "media/rtp/media_path.h"
#include "transport/socket_address.h"

namespace {

constexpr int32_t direct_wait_limit_ms = 300;
constexpr int32_t idle_wait_ms = 200;
constexpr int64_t min_wait_us = 100;
constexpr int64_t busy_limit_ns = 50000000;  // 50 ms
// Ready sockets taken from one wait; the rest stay ready for the next.
constexpr int events_per_wait = 256;
// Datagrams read from one ready socket with one recvmmsg.
constexpr int datagrams_per_read = 8;
// The set is checked against the ports at least this often, even when no
// UDP socket opened or closed.
constexpr int64_t rebuild_interval_ns = 100000000;  // 100 ms

std::atomic<int64_t> busy_ns{0};
std::atomic<int64_t> idle_ns{0};

int wake_fd = -1;
int epoll_fd = -1;
std::once_flag wake_once;

// A socket closing on any thread leaves the set while its number is still
// its own, so a socket that later gets the number is never taken for it.
void socket_closing(int fd) {
  if (epoll_fd >= 0) epoll_ctl(epoll_fd, EPOLL_CTL_DEL, fd, nullptr);
}

void open_wake_descriptor() {
  std::call_once(wake_once, [] {
    wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_fd >= 0) rtp_thread_queue.set_wake_descriptor(wake_fd);
  });
}

// What a set entry belongs to.
enum entry_kind : int {
  kind_none,
  kind_rtp,
  kind_rtcp,
  kind_relay,
  kind_multicast,
  kind_moh,  // a music-on-hold receiver; port is its UDP port
};

struct watched {
  int kind = kind_none;
  int port = -1;        // port index for the port kinds
  int line = 0;         // media line of a relay endpoint
  uint64_t serial = 0;  // the socket's; 0 while not in the set
  uint64_t round = 0;   // the last rebuild that found the socket
  // The last sender of this socket, kept so that an unchanged sender costs
  // no allocation.
  sockaddr_storage last_from;
  socklen_t last_from_length = 0;
  ip_port sender;
};

// The sockets in the epoll set, by descriptor number. Each rebuild adds the
// sockets that are new (a number with another serial is a new socket) and
// drops those no port holds any more. Used by the RTP thread only.
struct watch_set {
  std::vector<watched> by_fd;
  std::vector<int> members;
  uint64_t round = 0;

  void add(const udp_socket& s, int kind, int port, int line) {
    int fd = s.fd();
    uint64_t serial = s.serial();
    if (fd < 0 || serial == 0) return;
    if (size_t(fd) >= by_fd.size()) by_fd.resize(size_t(fd) + 1);
    watched& w = by_fd[fd];
    if (w.serial != serial) {
      if (w.serial != 0)
        epoll_ctl(epoll_fd, EPOLL_CTL_DEL, fd, nullptr);
      else
        members.push_back(fd);
      epoll_event e{};
      e.events = EPOLLIN;
      e.data.fd = fd;
      epoll_ctl(epoll_fd, EPOLL_CTL_ADD, fd, &e);
      w.serial = serial;
      w.last_from_length = 0;
      w.sender.clear();
    }
    if (w.kind != kind || w.port != port || w.line != line) {
      w.last_from_length = 0;
      w.sender.clear();
    }
    w.kind = kind;
    w.port = port;
    w.line = line;
    w.round = round;
  }

  // Drops every member the rebuild of this round did not find.
  void sweep() {
    for (size_t k = 0; k < members.size();) {
      int fd = members[k];
      watched& w = by_fd[fd];
      if (w.round == round) {
        ++k;
        continue;
      }
      epoll_ctl(epoll_fd, EPOLL_CTL_DEL, fd, nullptr);
      w = watched();
      members[k] = members.back();
      members.pop_back();
    }
  }
};

void rebuild(watch_set& set) {
  ++set.round;
  for (const auto& entry : call_port_index) {
    int i = entry.second;
    call_port& port = call_ports[i];
    if (port.use_ipv4) {
      set.add(port.rtp_socket4, kind_rtp, i, 4);
      set.add(port.rtcp_socket4, kind_rtcp, i, 4);
    }
    if (port.use_ipv6) {
      set.add(port.rtp_socket6, kind_rtp, i, 6);
      set.add(port.rtcp_socket6, kind_rtcp, i, 6);
    }
    for (const auto& [line, endpoint] : port.relay_sockets)
      set.add(endpoint.socket, kind_relay, i, line);
  }
  for (const udp_socket& s : multicast_ports4)
    set.add(s, kind_multicast, -1, 0);
  for (const udp_socket& s : multicast_ports6)
    set.add(s, kind_multicast, -1, 0);
  for (const auto& [udp_port, receiver] : moh_rtps) {
    set.add(receiver->socket4, kind_moh, udp_port, 4);
    set.add(receiver->socket6, kind_moh, udp_port, 6);
  }
  set.sweep();
}

// The socket an entry stands for, while its port still holds that socket.
const udp_socket* entry_socket(const watched& w, int fd) {
  if (w.kind == kind_moh) {
    auto it = moh_rtps.find(w.port);
    if (it == moh_rtps.end()) return nullptr;
    const udp_socket& s =
        w.line == 4 ? it->second->socket4 : it->second->socket6;
    return s.fd() == fd && s.serial() == w.serial ? &s : nullptr;
  }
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
  return s && s->fd() == fd && s->serial() == w.serial ? s : nullptr;
}

// Buffers of one batched read; the RTP thread's own.
struct read_batch {
  char buffers[datagrams_per_read][udp_receive_buffer_size];
  sockaddr_storage from[datagrams_per_read];
  iovec iov[datagrams_per_read];
  mmsghdr messages[datagrams_per_read];
};

// One recvmmsg of up to datagrams_per_read datagrams; the count read.
int read_datagrams(int fd, read_batch& b) {
  for (int k = 0; k < datagrams_per_read; ++k) {
    b.iov[k].iov_base = b.buffers[k];
    b.iov[k].iov_len = sizeof b.buffers[k];
    msghdr& h = b.messages[k].msg_hdr;
    std::memset(&h, 0, sizeof h);
    h.msg_name = &b.from[k];
    h.msg_namelen = sizeof b.from[k];
    h.msg_iov = &b.iov[k];
    h.msg_iovlen = 1;
    b.messages[k].msg_len = 0;
  }
  int n = recvmmsg(fd, b.messages, datagrams_per_read, MSG_DONTWAIT, nullptr);
  return n < 0 ? 0 : n;
}

// The sender of datagram k, reused while it does not change.
void note_sender(watched& w, read_batch& b, int k) {
  socklen_t from_length = b.messages[k].msg_hdr.msg_namelen;
  const sockaddr_storage& from = b.from[k];
  if (from_length != w.last_from_length ||
      memcmp(&from, &w.last_from, from_length) != 0) {
    w.sender = ip_port_from_sockaddr(reinterpret_cast<const sockaddr*>(&from),
                                     from_length);
    w.last_from = from;
    w.last_from_length = from_length;
  }
}

void serve_socket(watch_set& set, int fd, rtimestamp now) {
  if (fd < 0 || size_t(fd) >= set.by_fd.size()) return;
  watched& w = set.by_fd[fd];
  if (w.serial == 0) return;
  if (w.kind == kind_multicast) {
    char sink[16];
    recv(fd, sink, sizeof sink, MSG_DONTWAIT);
    return;
  }
  if (!entry_socket(w, fd)) return;
  static thread_local read_batch* batch = new read_batch;
  int n = read_datagrams(fd, *batch);
  for (int k = 0; k < n; ++k) {
    // A datagram may end the port or change its sockets.
    if (k > 0 && !entry_socket(w, fd)) return;
    note_sender(w, *batch, k);
    str datagram(batch->buffers[k], int(batch->messages[k].msg_len));
    if (w.kind == kind_moh) {
      moh_rtps[w.port]->receive(datagram, w.sender, now);
      continue;
    }
    call_port& port = call_ports[w.port];
    if (w.kind == kind_rtp)
      port.receive_rtp(datagram, w.sender, now);
    else if (w.kind == kind_rtcp)
      port.receive_rtcp(datagram, w.sender, now);
    else
      port.receive_relay(w.line, datagram, w.sender, now);
  }
}

void serve_sockets(watch_set& set, const epoll_event* events, int ready,
                   rtimestamp wait_end) {
  rtimestamp now = wait_end.is_zero() ? rtimestamp::now() : wait_end;
  for (int k = 0; k < ready; ++k) {
    if (events[k].data.fd == wake_fd) continue;
    serve_socket(set, events[k].data.fd, now);
  }
}

void drain_wake() {
  uint64_t count;
  while (read(wake_fd, &count, sizeof count) > 0) {
  }
}

// Waits up to the time on the set (microsecond precision where the system
// has epoll_pwait2); the count of ready entries, -1 with errno on failure.
int wait_ready(epoll_event* events, const timespec& wait) {
  static bool precise = true;
  if (precise) {
    int n = epoll_pwait2(epoll_fd, events, events_per_wait, &wait, nullptr);
    if (n >= 0 || errno != ENOSYS) return n;
    precise = false;
  }
  int64_t ms =
      (int64_t(wait.tv_sec) * 1000000000 + wait.tv_nsec + 999999) / 1000000;
  return epoll_wait(epoll_fd, events, events_per_wait, int(ms));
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
  static std::once_flag epoll_once;
  std::call_once(epoll_once, [] {
    epoll_fd = epoll_create1(EPOLL_CLOEXEC);
    if (epoll_fd < 0) {
      if (log_enabled(log_general, 0))
        log_write(log_general, 0, str("RTP: epoll_create1 failed"), str::null);
      return;
    }
    set_udp_close_hook(socket_closing);
    if (wake_fd >= 0) {
      epoll_event e{};
      e.events = EPOLLIN;
      e.data.fd = wake_fd;
      epoll_ctl(epoll_fd, EPOLL_CTL_ADD, wake_fd, &e);
    }
  });
  static watch_set set;
  std::vector<epoll_event> events(events_per_wait);
  rtimestamp previous_end;
  rtimestamp last_rebuild;
  uint64_t built_generation = 0;
  bool must_rebuild = true;
  srv_run_mutex.lock();
  for (;;) {
    if (stop && *stop) break;
    uint64_t generation = udp_socket_generation();
    rtimestamp started = rtimestamp::now();
    if (must_rebuild || generation != built_generation ||
        (started - last_rebuild).value >= rebuild_interval_ns) {
      rebuild(set);
      built_generation = generation;
      last_rebuild = started;
      must_rebuild = false;
    }
    rtimestamp planned;
    int64_t remembered = 0;
    int32_t ms = rtp_thread_queue.time_to_next(planned, remembered);
    rtimestamp wait_end;
    int ready = 0;
    if (ms == 0) {
      // Due now: look at the sockets without waiting and keep the lock.
      if (!set.members.empty())
        ready = epoll_wait(epoll_fd, events.data(), events_per_wait, 0);
      if (ready < 0) ready = 0;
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
      ready = wait_ready(events.data(), wait);
      int error = errno;
      srv_run_mutex.lock();
      wait_end = rtimestamp::now();
      rtp_load_account(previous_end, planned, wait_end);
      previous_end = wait_end;
      if (ready < 0) {
        if (error != EINTR && log_enabled(log_general, 4))
          log_write(log_general, 4,
                    str::format("epoll_wait returns error %d", error),
                    str::null);
        continue;
      }
      if (ready > 0) {
        bool woken = false;
        for (int k = 0; k < ready; ++k)
          if (events[k].data.fd == wake_fd) woken = true;
        if (woken) {
          drain_wake();
          must_rebuild = true;
          // Woken for a new first entry or a new port: plan again.
          if (ready == 1) continue;
        }
        serve_sockets(set, events.data(), ready, wait_end);
        continue;
      }
    }
    if (remembered > 0 && rtp_thread_queue.first_id() == remembered)
      rtp_thread_queue.fire_first();
    serve_sockets(set, events.data(), ready, wait_end);
  }
  srv_run_mutex.unlock();
}

void rtp_thread() {
  for (;;) rtp_thread_run(nullptr);
}
