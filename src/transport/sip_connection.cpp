#include "transport/sip_connection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <deque>
#include <thread>
#include <vector>

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "sip/transport_name.h"
#include "tls/tls_session.h"
#include "transport/dispatch_hooks.h"
#include "transport/fd_wait.h"
#include "transport/pending_packet.h"
#include "transport/receive_path.h"

std::map<str, std::shared_ptr<sip_connection>> sip_connections;

rtimestamp sip_connection_idle_limit = rtimestamp::from_s(60);
rtimestamp sip_message_deadline = rtimestamp::from_s(5);

namespace {

const str pong("\r\n");
const rtimestamp tls_handshake_limit =
    rtimestamp::from_s(sip_tls_handshake_seconds);

sip_destination destination_of(const sip_connection& c) {
  sip_destination d;
  d.transport = c.transport;
  d.address = c.peer;
  return d;
}

constexpr int default_sip_rate = 2;
// Addresses whose pace is remembered before the ones that are done go.
constexpr size_t paced_addresses_kept = 1024;

// Per peer address, the times its latest accepted connections are served
// from, oldest first. Under srv_run_mutex.
std::map<str, std::deque<rtimestamp>> serve_times;

// When a connection just accepted from the address may be read: at most
// sip_rate connections of one address start within any second.
rtimestamp next_serve_time(const str& address, rtimestamp now) {
  int rate = get_setting(setting_sip_rate).to_int();
  if (rate <= 0) rate = default_sip_rate;
  const rtimestamp second = rtimestamp::from_s(1);
  if (serve_times.size() > paced_addresses_kept) {
    for (auto it = serve_times.begin(); it != serve_times.end();) {
      if (it->second.empty() || now - it->second.back() >= second)
        it = serve_times.erase(it);
      else
        ++it;
    }
  }
  std::deque<rtimestamp>& times = serve_times[address];
  while (!times.empty() && now - times.front() >= second) times.pop_front();
  rtimestamp at = now;
  if (int(times.size()) >= rate) {
    at = times[times.size() - rate];
    at += second;
  }
  times.push_back(at);
  return at;
}

void log_connection_limit(const char* format, int count, const ip_port& peer) {
  if (!log_enabled(log_general, 3)) return;
  str from = ip_port_to_text(peer);
  log_write(log_general, 3, str::format(format, count, &from), str::null);
}

// The connection without registrations that has been idle longest; null
// when every connection carries one.
sip_connection* eviction_candidate() {
  sip_connection* oldest = nullptr;
  for (auto& entry : sip_connections) {
    sip_connection* c = entry.second.get();
    if (!c->registration_keys.empty() || c->connection.fd() < 0) continue;
    if (!oldest || c->last_activity < oldest->last_activity) oldest = c;
  }
  return oldest;
}

// Whether one more connection to or from the peer is allowed: within the
// share of its address, and within tcpcon_sip once the idle connection
// without registrations that waited longest has been closed. Logs what it
// refuses or closes.
bool connection_allowed(const ip_port& peer) {
  int from_address = 0;
  for (auto& entry : sip_connections)
    if (entry.second->peer.address == peer.address &&
        entry.second->connection.fd() >= 0)
      ++from_address;
  if (from_address >= sip_connections_per_address) {
    log_connection_limit("SIP: %d connections from %s, closing the new one",
                         from_address, peer);
    return false;
  }
  int limit = get_setting(setting_tcpcon_sip).to_int();
  if (limit <= 0 || int(sip_connections.size()) < limit) return true;
  if (sip_connection* idle = eviction_candidate()) {
    log_connection_limit("SIP: %d connections, closing the idle one from %s",
                         int(sip_connections.size()), idle->peer);
    // Its thread wakes up, closes it and ends; the room is free now.
    shutdown(idle->connection.fd(), SHUT_RDWR);
    sip_connections.erase(idle->key);
    return true;
  }
  log_connection_limit("SIP: %d connections, closing the one from %s",
                       int(sip_connections.size()), peer);
  return false;
}

// Runs TLS work on received bytes without srv_run_mutex (held on entry and
// on return): the decrypted data comes back, the bytes to send go out.
str tls_receive(sip_connection& c, const str& bytes) {
  srv_run_mutex.unlock();
  c.tls_mutex.lock();
  c.tls->process(bytes);
  str input = c.tls->take_input();
  str output = c.tls->take_output();
  c.tls_established = c.tls->is_established();
  c.tls_closed = c.tls->is_closed();
  c.tls_mutex.unlock();
  srv_run_mutex.lock();
  if (!output.empty()) c.connection.send(output);
  return input;
}

// Hands every complete message to the receive path and answers pings; a
// complete message makes the connection active. False when the connection
// must close.
bool serve_input(sip_connection& c) {
  str message;
  while (c.stream.next_message(message)) {
    c.last_activity = rtimestamp::now();
    sip_receive_message(message, c.transport, c.peer, c.socket_key);
    if (c.connection.fd() < 0) return false;
  }
  int pings = c.stream.take_pings();
  if (c.echo_keep_alive)
    for (int i = 0; i < pings; ++i) sip_connection_send(c, pong);
  if (!c.stream.partial_message())
    c.partial_since.clear();
  else if (c.partial_since.is_zero())
    c.partial_since = rtimestamp::now();
  if (c.stream.over_limit()) {
    if (log_enabled(log_general, 3)) {
      str from = ip_port_to_text(c.peer);
      log_write(log_general, 3,
                str::format("SIP: input from %s passes %d bytes, closing the "
                            "connection",
                            &from, sip_stream_input_limit),
                str::null);
    }
    return false;
  }
  return true;
}

// True (after logging) when the TLS handshake has run past its deadline.
bool tls_handshake_late(const sip_connection& c, rtimestamp now) {
  if (!c.tls || c.tls_established || now < c.tls_deadline) return false;
  if (log_enabled(log_general, 5)) {
    str from = ip_port_to_text(c.peer);
    log_write(log_general, 5,
              str::format("TLS: handshake with %s not completed in %d s", &from,
                          sip_tls_handshake_seconds),
              str::null);
  }
  return true;
}

// An established TLS connection tells its peer that it closes.
// The session's state is read under its lock: the stop calls this from
// another thread than the connection's.
void send_close_notify(sip_connection& c) {
  if (!c.tls || c.connection.fd() < 0) return;
  c.tls_mutex.lock();
  bool open = c.tls->is_established() && !c.tls->is_closed();
  str output;
  if (open) {
    c.tls->close_notify();
    output = c.tls->take_output();
  }
  c.tls_mutex.unlock();
  if (open) c.connection.send(output);
}

// Takes the connection out of the map and removes the registrations it
// carried.
void connection_closed(const std::shared_ptr<sip_connection>& c) {
  send_close_notify(*c);
  c->connection.close();
  auto it = sip_connections.find(c->key);
  if (it != sip_connections.end() && it->second == c) sip_connections.erase(it);
  if (c->outgoing && (!c->received_any || (c->tls && !c->tls_established)))
    transaction_transport_error(destination_of(*c));
  std::vector<str> keys(c->registration_keys.begin(),
                        c->registration_keys.end());
  c->registration_keys.clear();
  for (const str& call_id : keys) {
    if (log_enabled(log_register, 5))
      log_write(log_register, 5,
                str::format("Registration %s closed connection, removing it",
                            &call_id),
                str::null);
    dispatch_hooks.remove_registration(call_id);
  }
}

void connection_thread(std::shared_ptr<sip_connection> c) {
  thread_start_hook();
  srv_run_mutex.lock();
  for (;;) {
    int fd = c->connection.fd();
    if (fd < 0) break;
    rtimestamp now = rtimestamp::now();
    if (c->serve_after > now) {
      // Its turn has not come: nothing is read yet.
      int64_t left = rtimestamp::to_ms(c->serve_after - now);
      srv_run_mutex.unlock();
      fd_wait idle;
      idle.wait(int(std::min<int64_t>(std::max<int64_t>(left, 1),
                                      sip_connection_wait_ms)));
      srv_run_mutex.lock();
      // Its idle time runs from its turn.
      if (rtimestamp::now() >= c->serve_after) {
        c->serve_after.clear();
        c->last_activity = rtimestamp::now();
        c->tls_deadline = rtimestamp::now();
        c->tls_deadline += tls_handshake_limit;
      }
      continue;
    }
    if (c->registration_keys.empty() &&
        now - c->last_activity >= sip_connection_idle_limit) {
      if (log_enabled(log_general, 7)) {
        str from = ip_port_to_text(c->peer);
        log_write(log_general, 7,
                  str::format("SIP: closing idle connection from %s", &from),
                  str::null);
      }
      break;
    }
    if (!c->partial_since.is_zero() &&
        now - c->partial_since >= sip_message_deadline) {
      if (log_enabled(log_general, 3)) {
        str from = ip_port_to_text(c->peer);
        log_write(
            log_general, 3,
            str::format("SIP: no complete message from %s within %d ms, "
                        "closing the connection",
                        &from, int(rtimestamp::to_ms(sip_message_deadline))),
            str::null);
      }
      break;
    }
    if (tls_handshake_late(*c, now)) break;
    int64_t wait_ms = sip_connection_wait_ms;
    if (c->tls && !c->tls_established) {
      int64_t left = rtimestamp::to_ms(c->tls_deadline - now);
      if (left < wait_ms) wait_ms = left < 1 ? 1 : left;
    }
    if (c->registration_keys.empty()) {
      int64_t idle_left = rtimestamp::to_ms(sip_connection_idle_limit -
                                            (now - c->last_activity));
      if (idle_left < wait_ms) wait_ms = idle_left < 1 ? 1 : idle_left;
    }
    if (!c->partial_since.is_zero()) {
      int64_t left =
          rtimestamp::to_ms(sip_message_deadline - (now - c->partial_since));
      if (left < wait_ms) wait_ms = left < 1 ? 1 : left;
    }
    fd_wait w;
    w.add_read(fd);
    if (c->connection.has_pending_output()) w.add_write(fd);
    srv_run_mutex.unlock();
    int ready = w.wait(int(wait_ms));
    srv_run_mutex.lock();
    if (ready < 0 || c->connection.fd() != fd) break;
    if (w.writable(fd) && !c->connection.send(str::null)) break;
    if (!w.readable(fd)) continue;
    str data;
    int n = c->connection.receive(data);
    if (n < 0) break;
    if (n == 0) continue;
    c->received_any = true;
    if (!c->registration_keys.empty()) c->last_activity = rtimestamp::now();
    if (c->tls) data = tls_receive(*c, data);
    if (!data.empty()) c->stream.append(data);
    if (!serve_input(*c)) break;
    // A failed session's alert went out with tls_receive's send.
    if (c->tls_closed) break;
  }
  connection_closed(c);
  srv_run_mutex.unlock();
}

// Registers the connection and starts its thread. Under srv_run_mutex.
void start_thread(const std::shared_ptr<sip_connection>& c) {
  c->key = ip_port_to_text(c->peer);
  c->last_activity = rtimestamp::now();
  c->tls_deadline = c->last_activity;
  c->tls_deadline += tls_handshake_limit;
  if (c->tls) c->tls->set_peer_label(c->key);
  auto it = sip_connections.find(c->key);
  if (it != sip_connections.end()) it->second->connection.close();
  sip_connections[c->key] = c;
  std::thread(connection_thread, c).detach();
}

}  // namespace

sip_connection::sip_connection() {}
sip_connection::~sip_connection() {}

bool sip_connection_send(sip_connection& c, const str& bytes) {
  if (c.connection.fd() < 0) return false;
  if (!c.tls) return c.connection.send(bytes);
  c.tls_mutex.lock();
  c.tls->write(bytes);
  str output = c.tls->take_output();
  bool closed = c.tls->is_closed();
  c.tls_mutex.unlock();
  return c.connection.send(output) && !closed;
}

void start_sip_connection(const tcp_connection& connection, int transport,
                          const str& listener_key) {
  if (connection.fd() < 0) return;  // refused by the IP access list
  ip_port peer = connection.remote_address();
  if (!connection_allowed(peer)) {
    tcp_connection refused = connection;
    refused.close();
    return;
  }
  // Answers go out at once, not held back to fill a segment.
  int on = 1;
  setsockopt(connection.fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  auto c = std::make_shared<sip_connection>();
  c->connection = connection;
  c->transport = transport;
  c->peer = peer;
  c->socket_key = listener_key;
  c->serve_after = next_serve_time(peer.address, rtimestamp::now());
  if (transport == transport_tls) c->tls = std::make_unique<tls_session>(false);
  start_thread(c);
}

bool sip_stream_send(int transport, const str& key, const ip_port& peer,
                     const str& bytes, const str& tls_name) {
  auto it = sip_connections.find(ip_port_to_text(peer));
  if (it != sip_connections.end() && it->second->connection.fd() >= 0)
    return sip_connection_send(*it->second, bytes);
  if (transport != transport_tcp && transport != transport_tls) return false;
  if (!connection_allowed(peer)) return false;
  auto c = std::make_shared<sip_connection>();
  if (!c->connection.connect_body(peer, true)) return false;
  c->transport = transport;
  c->peer = peer;
  c->socket_key = key;
  c->outgoing = true;
  if (transport == transport_tls) {
    c->tls = std::make_unique<tls_session>(false);
    if (!tls_name.empty()) c->tls->set_peer_name(tls_name);
  }
  // The bytes wait until the connect completes; the thread flushes them.
  if (c->tls) {
    c->tls->write(bytes);
    c->connection.append_pdu(c->tls->take_output());
  } else {
    c->connection.append_pdu(bytes);
  }
  start_thread(c);
  return true;
}

int sip_connections_sending() {
  int n = 0;
  for (auto& entry : sip_connections) {
    sip_connection& c = *entry.second;
    if (c.connection.fd() < 0) continue;
    bool waiting = c.connection.has_pending_output();
    if (!waiting && c.outgoing) {
      waiting = !c.received_any;
      if (!waiting && c.tls) {
        c.tls_mutex.lock();
        waiting = !c.tls->is_established();
        c.tls_mutex.unlock();
      }
    }
    if (waiting) ++n;
  }
  return n;
}

void close_sip_connections() {
  // Shutting the sockets down wakes each thread from its wait; the thread
  // then closes its connection itself. A TLS peer hears close_notify first.
  for (auto& entry : sip_connections) {
    send_close_notify(*entry.second);
    int fd = entry.second->connection.fd();
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
  }
}
