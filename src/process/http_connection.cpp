#include "process/http_connection.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/mutex.h"
#include "foundation/run_locks.h"
#include "process/web_connections.h"
#include "transport/fd_wait.h"
#include "web/http_request.h"

std::atomic<int> http_connection_count{0};

namespace {
const int connection_ends_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}  // namespace

int http_connection_ends_fd() { return connection_ends_fd; }

void http_connection_ends_drain() {
  uint64_t count;
  while (::read(connection_ends_fd, &count, sizeof(count)) > 0) {
  }
}

namespace {

struct connection_start {
  web_port entry;
  tcp_connection connection;
  int slot = 0;
  rtimestamp serve_after;
  semaphore taken;
};

// Waits, unread, until the connection's turn; false when it was closed for
// room meanwhile. Caller holds ctrl_run_mutex (released while waiting).
bool wait_for_turn(int slot, rtimestamp serve_after) {
  for (;;) {
    if (!web_connection_live(slot)) return false;
    rtimestamp now = rtimestamp::now();
    if (now >= serve_after) return true;
    int64_t left = rtimestamp::to_ms(serve_after - now);
    ctrl_run_mutex.unlock();
    fd_wait idle;
    idle.wait(int(std::min<int64_t>(std::max<int64_t>(left, 1), 1000)));
    ctrl_run_mutex.lock();
  }
}

// Tells the table whether the connection is answering and whether a
// request was answered since the last look.
void note_state(http_request& request, int slot, bool& was_awaiting) {
  bool awaiting = request.request_deadline().value != 0;
  bool answering =
      request.connection.has_pending_output() || request.file_fd >= 0;
  web_connection_state(slot, answering, was_awaiting && !awaiting);
  was_awaiting = awaiting;
}

// True (after logging) when an HTTPS handshake has run past its deadline.
bool handshake_late(http_request& request, rtimestamp tls_deadline) {
  if (!request.secure || request.tls.is_established() ||
      rtimestamp::now() < tls_deadline)
    return false;
  if (log_enabled(log_general, 5)) {
    str peer = request.peer_text();
    log_write(log_general, 5,
              str::format("TLS: handshake with %s not completed in %d s", &peer,
                          https_handshake_seconds),
              str::null);
  }
  return true;
}

void serve(http_request& request, int slot) {
  bool awaiting = true;
  fd_wait wait;
  rtimestamp last_event = rtimestamp::now();
  const rtimestamp idle_limit = rtimestamp::from_s(http_idle_seconds);
  rtimestamp tls_deadline = last_event;
  tls_deadline += rtimestamp::from_s(https_handshake_seconds);
  for (;;) {
    if (handshake_late(request, tls_deadline)) return;
    note_state(request, slot, awaiting);
    if (!web_connection_live(slot)) return;  // closed for room
    int fd = request.connection.fd();
    wait.clear();
    wait.add_read(fd);
    if (request.connection.has_pending_output()) wait.add_write(fd);
    rtimestamp now = rtimestamp::now();
    rtimestamp left = idle_limit - (now - last_event);
    // A request that has begun must end by its deadline.
    rtimestamp deadline = request.request_deadline();
    // Before its TLS session an HTTPS connection has the handshake's own
    // deadline (and its log line).
    bool handshaking = request.secure && !request.tls.is_established();
    bool deadline_first =
        !handshaking && deadline.value != 0 && deadline - now < left;
    if (deadline_first) left = deadline - now;
    if (request.secure && !request.tls.is_established() &&
        (now >= tls_deadline || tls_deadline - now < left)) {
      if (now >= tls_deadline) tls_deadline = now;
      left = tls_deadline - now;
      deadline_first = false;
    }
    int wait_ms = int(rtimestamp::to_ms(left));
    if (wait_ms < 0) wait_ms = 0;
    ctrl_run_mutex.unlock();
    int n = wait.wait(wait_ms);
    ctrl_run_mutex.lock();
    if (n < 0) continue;
    if (n == 0) {
      if (deadline_first && rtimestamp::now() >= deadline) {
        // A request that has begun gets 408 and the connection closes
        // once it has left.
        if (request.request_late()) return;
        if (!request.connection.has_pending_output()) return;
        continue;
      }
      // A signal can end the wait early; only the full idle time counts.
      if (rtimestamp::now() - last_event >= idle_limit) return;
      continue;
    }
    last_event = rtimestamp::now();
    if (wait.readable(fd)) {
      str bytes;
      int got = request.connection.receive(bytes);
      if (got < 0) {
        if (log_enabled(log_web, 9))
          log_write(log_web, 9, str("Remote site closed the connection"),
                    str::null);
        return;
      }
      if (got > 0) {
        // A complete request may wait inside its answer, the lock released:
        // meanwhile it is not closed for room.
        web_connection_state(slot, true, false);
        request.receive(bytes);
        // A failed or closed session: its alert leaves, then the close.
        if (request.secure && request.tls.is_closed())
          request.close_after = true;
        if (request.input.length() > request.max_request_length &&
            request.reject_large_request()) {
          if (log_enabled(log_web, 4)) {
            str peer =
                ip_to_text(request.connection.remote_address().address, 0);
            log_write(log_web, 4,
                      str::format("Received too long packet from %s", &peer),
                      str::null);
          }
          return;
        }
      }
    }
    if (wait.writable(fd)) request.connection.send(str());
    while (request.connection.fd() >= 0 &&
           !request.connection.has_pending_output()) {
      str chunk = request.next_file_chunk();
      if (chunk.empty()) break;
      request.send(chunk);  // through the session on HTTPS
    }
    if (request.close_after && !request.connection.has_pending_output()) {
      if (log_enabled(log_web, 9))
        log_write(log_web, 9, str("Closing HTTP connection"), str::null);
      return;
    }
  }
}

void connection_ended() {
  --http_connection_count;
  // Whoever waits for the end of a connection thread wakes up.
  uint64_t one = 1;
  if (::write(connection_ends_fd, &one, sizeof(one)) < 0) {
    // A full counter wakes the waiter already.
  }
}

void* connection_thread(void* argument) {
  thread_start_hook();
  ctrl_run_mutex.lock();
  connection_start* start = static_cast<connection_start*>(argument);
  web_port entry = start->entry;
  tcp_connection connection = start->connection;
  int slot = start->slot;
  rtimestamp serve_after = start->serve_after;
  start->taken.signal();  // start belongs to the main thread again
  http_request* request = nullptr;
  if (wait_for_turn(slot, serve_after)) {
    request = new http_request(connection);
    request->secure = entry.secure;
    serve(*request, slot);
    request->close_file();
  }
  web_connection_leave(slot);
  connection = tcp_connection();
  if (!request) {
    ctrl_run_mutex.unlock();
    connection_ended();
    return nullptr;
  }
  if (request->secure && request->tls.is_established() &&
      request->connection.fd() >= 0) {
    request->tls.close_notify();
    request->connection.send(request->tls.take_output());
  }
  ctrl_run_mutex.unlock();
  delete request;
  connection_ended();
  return nullptr;
}

}  // namespace

bool start_http_connection(const web_port& entry,
                           const tcp_connection& connection, int slot,
                           rtimestamp serve_after) {
  assert_locked(ctrl_run_mutex, "start_http_connection");
  connection_start start;
  start.entry = entry;
  start.connection = connection;
  start.slot = slot;
  start.serve_after = serve_after;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  ++http_connection_count;
  bool started =
      pthread_create(&thread, &attributes, connection_thread, &start) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) {
    --http_connection_count;
    return false;
  }
  ctrl_run_mutex.unlock();
  start.taken.wait();
  ctrl_run_mutex.lock();
  return true;
}
