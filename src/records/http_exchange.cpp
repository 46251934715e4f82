// The exchanges of the client thread: up to web_client_max_exchanges at
// once, one per destination, each resolving, connecting, sending and reading
// without blocking the others, all waiting in one poll. The exchanges (the
// sockets, TLS sessions, parsers and buffers) are the thread's own; the
// thread holds ctrl_run_mutex only to take requests and to file results.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "foundation/clock.h"
#include "foundation/ip_address.h"
#include "foundation/ip_port.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "records/http_client.h"
#include "records/http_response.h"
#include "tls/tls_session.h"
#include "transport/dns_resolver.h"
#include "transport/fd_wait.h"
#include "transport/hostport.h"
#include "transport/tcp_connection.h"

int web_client_idle_ms = web_client_default_idle_ms;

namespace {

constexpr int http_default_port = 80;
constexpr int status_interim_low = 100;
constexpr int status_interim_high = 199;
constexpr int status_plain_written = 200;
// The name lookup looks at the cache this often.
constexpr int resolve_poll_ms = 500;

void log_too_large(const str& address) {
  if (log_enabled(log_http_client, 2))
    log_write(log_http_client, 2,
              str::format("HTTP client: Response from %s too large, dropped",
                          &address),
              str::null);
}

void log_deadline(const web_request& r) {
  if (!log_enabled(log_http_client, 4)) return;
  int ms = r.deadline_ms;
  log_write(log_http_client, 4,
            str::format("HTTP client: No complete response from %s in %d ms",
                        &r.address, ms),
            str::null);
}

enum exchange_phase { resolving, connecting, exchanging, finished };

struct exchange {
  web_request r;
  exchange_phase phase = resolving;
  dns_resolver::poll_state lookup;
  rtimestamp next_lookup;
  tcp_connection conn;
  std::unique_ptr<tls_session> tls;
  std::unique_ptr<web_response_parser> parser;
  rtimestamp started;
  rtimestamp last_event;
  int status = 0;
  str body, content_type;

  explicit exchange(const web_request& request) : r(request) {
    started = rtimestamp::now();
    last_event = started;
  }
  // Milliseconds left of the deadline at now (may be negative); a large
  // value when the request has none.
  int64_t deadline_left(rtimestamp now) const {
    if (r.deadline_ms <= 0) return INT64_MAX;
    rtimestamp end = started;
    end += rtimestamp::from_ms(r.deadline_ms);
    return rtimestamp::ms_between(end, now);
  }
  void finish(int result) {
    status = result;
    phase = finished;
    conn.close();
    tls.reset();
    parser.reset();
    if (status == 0) {
      body = str::null;
      content_type = str::null;
    }
  }
};

// Sends bytes: through the TLS session when there is one.
bool send_out(exchange& x, const str& bytes) {
  if (!x.tls) return x.conn.send(bytes);
  x.tls->write(bytes);
  str out = x.tls->take_output();
  return out.empty() ? true : x.conn.send(out);
}

// The lookup is decided: connect without blocking.
void start_connect(exchange& x, const str& ip) {
  ip_port to;
  to.address = ip_from_text(ip);
  to.port = hostport_port(x.r.address).to_int();
  if (to.port == 0) to.port = http_default_port;
  if (log_enabled(log_http_client, 8)) {
    str shown = ip_port_to_text(to);
    log_write(log_http_client, 8,
              str::format("HTTP client: Connect to %s", &shown), str::null);
  }
  if (!x.conn.connect_body(to, true)) return x.finish(0);
  x.phase = connecting;
}

void step_lookup(exchange& x) {
  rtimestamp now = rtimestamp::now();
  if (!x.next_lookup.is_zero() && now < x.next_lookup) return;
  str ip;
  if (!dns_services.resolve_poll(hostport_host(x.r.address), x.lookup, ip)) {
    x.next_lookup = now;
    x.next_lookup += rtimestamp::from_ms(resolve_poll_ms);
    return;
  }
  start_connect(x, ip);
}

// The connection is up: the request leaves.
void start_exchange(exchange& x) {
  if (x.r.mode == web_mode_https) {
    x.tls = std::make_unique<tls_session>(true);
    x.tls->set_peer_name(hostport_host(x.r.address));
    x.tls->set_peer_label(x.r.address);
  }
  x.phase = exchanging;
  if (!send_out(x, web_request_text(x.r))) return x.finish(0);
  if (x.r.mode == web_mode_plain) {
    if (!x.conn.has_pending_output()) x.finish(status_plain_written);
    return;
  }
  x.parser = std::make_unique<web_response_parser>(
      x.r.large_body ? web_large_body_limit : web_body_limit);
}

// A non-blocking connect has ended: whether it succeeded.
bool connect_succeeded(const exchange& x) {
  int error = 0;
  socklen_t size = sizeof(error);
  if (getsockopt(x.conn.fd(), SOL_SOCKET, SO_ERROR, &error, &size) != 0)
    return false;
  if (error == 0) return true;
  if (log_enabled(log_http_client, 3)) {
    log_write(log_http_client, 3,
              str::format("HTTP client: Could not connect to %s", &x.r.address),
              str::null);
  }
  return false;
}

// Feeds what arrived to the parser; finishes the exchange once the final
// response is whole, cut short or too large.
void take_bytes(exchange& x, const str& plain, bool final) {
  web_response_parser& parser = *x.parser;
  web_response_parser::result res =
      parser.add(plain.data(), static_cast<size_t>(plain.length()), final);
  for (;;) {
    if (res == web_response_parser::too_large) {
      log_too_large(x.r.address);
      return x.finish(0);
    }
    if (res == web_response_parser::incomplete) {
      if (final) x.finish(0);  // cut before the body was whole
      return;
    }
    str header(parser.header.data(), static_cast<int>(parser.header.size()));
    int status = web_response_status(header);
    if (parser.body_cut) return x.finish(0);
    if (status >= status_interim_low && status <= status_interim_high &&
        !final) {
      parser.start_next();
      res = parser.add(nullptr, 0, false);
      continue;
    }
    x.body = str(parser.body.data(), static_cast<int>(parser.body.size()));
    x.content_type = web_response_content_type(header);
    return x.finish(status);
  }
}

void step_read(exchange& x) {
  str got;
  int count = x.conn.receive(got);
  if (count == 0) return;
  bool final = count < 0;
  if (x.r.mode == web_mode_plain) {
    // Nothing is read from a plain peer; its close ends the write.
    if (final) x.finish(x.conn.has_pending_output() ? 0 : status_plain_written);
    return;
  }
  str plain = got;
  if (x.tls && !final) {
    x.tls->process(got);
    plain = x.tls->take_input();
    str out = x.tls->take_output();
    if (!out.empty()) x.conn.send(out);
    if (x.tls->is_closed()) final = true;
  }
  take_bytes(x, plain, final);
  if (final && x.phase != finished) x.finish(0);
}

// One exchange after the wait: moves it on by what its socket reports.
void step(exchange& x, const fd_wait& wait) {
  int fd = x.conn.fd();
  if (x.phase == connecting) {
    if (!wait.writable(fd) && !wait.readable(fd)) return;
    x.last_event = rtimestamp::now();
    if (!connect_succeeded(x)) return x.finish(0);
    start_exchange(x);
    return;
  }
  if (x.phase != exchanging) return;
  bool any = false;
  if (wait.writable(fd)) {
    any = true;
    if (!x.conn.send(str::null)) return x.finish(0);
    if (x.r.mode == web_mode_plain && !x.conn.has_pending_output())
      return x.finish(status_plain_written);
  }
  if (wait.readable(fd)) {
    any = true;
    step_read(x);
  }
  if (any) x.last_event = rtimestamp::now();
}

// The thread's exchanges and its wake-up descriptor.
struct exchange_set {
  std::vector<std::unique_ptr<exchange>> active;
  std::set<str> destinations;  // addresses of the active exchanges

  bool busy(const str& address) const { return destinations.count(address); }
};

exchange_set& exchanges() {
  static exchange_set set;
  return set;
}

// Opened with the program, so that the thread's descriptors stay the same
// from the first request on.
const int wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
int wake_descriptor() { return wake_fd; }

// Moves waiting requests into exchanges: in queue order, the first request
// of each destination that has none running, while there is room. Caller
// holds ctrl_run_mutex.
void take_requests(exchange_set& set) {
  for (auto it = web_requests.begin(); it != web_requests.end();) {
    if (static_cast<int>(set.active.size()) >= web_client_max_exchanges) break;
    if (set.busy(it->address)) {
      ++it;
      continue;
    }
    set.destinations.insert(it->address);
    set.active.push_back(std::make_unique<exchange>(*it));
    web_client_request_taken(*it);
    it = web_requests.erase(it);
  }
}

// Milliseconds the wait may last: up to the first idle limit or lookup.
int wait_limit(const exchange_set& set) {
  rtimestamp now = rtimestamp::now();
  int64_t limit = web_client_idle_ms;
  for (const auto& x : set.active) {
    rtimestamp idle_end = x->last_event;
    idle_end += rtimestamp::from_ms(web_client_idle_ms);
    int64_t left = rtimestamp::ms_between(idle_end, now);
    if (x->phase == resolving)
      left = x->next_lookup.is_zero()
                 ? 0
                 : rtimestamp::ms_between(x->next_lookup, now);
    if (x->phase == finished) left = 0;
    if (left < limit) limit = left;
    if (x->phase != finished && x->deadline_left(now) < limit)
      limit = x->deadline_left(now);
  }
  return limit < 0 ? 0 : static_cast<int>(limit);
}

// One wait over every exchange, then each moves on. Runs with
// ctrl_run_mutex released.
void run_once(exchange_set& set) {
  for (auto& x : set.active)
    if (x->phase == resolving) step_lookup(*x);
  fd_wait wait;
  wait.add_read(wake_descriptor());
  for (auto& x : set.active) {
    if (x->phase == connecting) wait.add_write(x->conn.fd());
    if (x->phase != exchanging) continue;
    wait.add_read(x->conn.fd());
    if (x->conn.has_pending_output()) wait.add_write(x->conn.fd());
  }
  if (wait.wait(wait_limit(set)) > 0) {
    if (wait.readable(wake_descriptor())) {
      uint64_t count;
      while (::read(wake_descriptor(), &count, sizeof(count)) > 0) {
      }
    }
    for (auto& x : set.active) step(*x, wait);
  }
  rtimestamp now = rtimestamp::now();
  for (auto& x : set.active) {
    if (x->phase == finished) continue;
    if (x->deadline_left(now) <= 0) {
      log_deadline(x->r);
      x->finish(0);
      continue;
    }
    if (x->phase == resolving) continue;
    if (rtimestamp::ms_between(now, x->last_event) < web_client_idle_ms)
      continue;
    if (log_enabled(log_http_client, 4))
      log_write(log_http_client, 4, "HTTP client: Timeout", str::null);
    x->finish(0);
  }
}

// Files the finished exchanges and drops them. Caller holds ctrl_run_mutex.
void file_finished(exchange_set& set) {
  for (auto it = set.active.begin(); it != set.active.end();) {
    exchange& x = **it;
    if (x.phase != finished) {
      ++it;
      continue;
    }
    web_client_file_response(x.r, x.status, x.body, x.content_type);
    set.destinations.erase(x.r.address);
    it = set.active.erase(it);
  }
}

}  // namespace

void web_client_wake() {
  uint64_t one = 1;
  if (::write(wake_descriptor(), &one, sizeof(one)) < 0) {
    // A full counter already wakes the thread.
  }
}

int web_client_exchange_count() {
  return static_cast<int>(exchanges().active.size());
}

void web_client_serve_queue() {
  assert_locked(ctrl_run_mutex, "web_client_serve_queue");
  exchange_set& set = exchanges();
  for (;;) {
    take_requests(set);
    if (set.active.empty()) return;
    ctrl_run_mutex.unlock();
    run_once(set);
    ctrl_run_mutex.lock();
    file_finished(set);
  }
}

void run_web_client() {
  ctrl_run_mutex.lock();
  for (;;) {
    if (web_requests.empty()) {
      ctrl_run_mutex.unlock();
      web_client_sema.wait(web_client_idle_ms);
      ctrl_run_mutex.lock();
    }
    web_client_serve_queue();
  }
}
