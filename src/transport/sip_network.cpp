#include "transport/sip_network.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "transport/access_list.h"
#include "transport/destinations.h"
#include "transport/dispatch_hooks.h"
#include "transport/dns_resolver.h"
#include "transport/fd_wait.h"
#include "transport/pending_packet.h"
#include "transport/receive_path.h"
#include "transport/send_packet.h"
#include "transport/sip_connection.h"
#include "transport/sip_ports.h"
#include "transport/stun_message.h"
#include "transport/udp_errors.h"

std::atomic<bool> sip_network_stop{false};
std::atomic<bool> sip_network_running{false};
// Set before the network thread gives up srv_run_mutex to wait, cleared
// when the wait ends; the count of ended waits; its thread id.
std::atomic<bool> sip_network_in_wait{false};
std::atomic<uint64_t> sip_network_waits_left{0};
std::atomic<pthread_t> sip_network_thread{};
namespace {

// The default of sip_port_stun_hook: no trunk takes the datagram.
bool no_trunk_takes(const str&, const ip_port&) { return false; }

}  // namespace

bool (*sip_port_stun_hook)(const str& datagram,
                           const ip_port& source) = no_trunk_takes;

namespace {

// Connections taken from one listener's backlog in one pass.
constexpr int accepts_per_pass = 64;
constexpr int longest_wait_ms = 500;
// Datagrams read from one socket in one pass before the others get a turn.
constexpr int datagrams_per_pass = 16;

int wake_descriptor() {
  static int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return fd;
}

void handle_datagram(const str& key, udp_socket& socket, const str& datagram,
                     const ip_port& source) {
  if (is_stun_datagram(datagram)) {
    if (sip_port_stun_hook(datagram, source)) return;
    if (!access_list::check(source)) return;
    str answer = stun_binding_answer(datagram, source);
    if (!answer.empty()) socket.send_to(answer, source);
    return;
  }
  sip_receive_message(datagram, 1, source, key);
}

}  // namespace

void sip_network_wake() {
  uint64_t one = 1;
  if (write(wake_descriptor(), &one, sizeof one) < 0) {
  }
}

void sip_network_leave_wait() {
  if (!sip_network_running || !sip_network_in_wait ||
      pthread_equal(sip_network_thread, pthread_self()))
    return;
  uint64_t seen = sip_network_waits_left;
  sip_network_wake();
  // The thread leaves poll at once; the kernel then lets go of the closed
  // sockets (it needs no lock for that).
  for (int i = 0; i < 1000 && sip_network_waits_left == seen; ++i) usleep(1000);
}

void run_pbxsrv_sip() {
  thread_start_hook();
  sip_network_thread = pthread_self();
  srv_run_mutex.lock();
  dns_services.open_sockets();
  if (sip_udp_ports.empty() && sip_listeners.empty()) open_sip_ports();
  sip_network_running = true;
  while (!sip_network_stop.load()) {
    // Copies of the handles: a handler may reopen the ports meanwhile.
    std::vector<std::pair<str, udp_socket>> udp(sip_udp_ports.begin(),
                                                sip_udp_ports.end());
    std::vector<std::pair<str, tcp_listener>> listeners(sip_listeners.begin(),
                                                        sip_listeners.end());
    fd_wait w;
    w.add_read(wake_descriptor());
    for (auto& u : udp) w.add_read(u.second.fd());
    for (auto& l : listeners) w.add_read(l.second.fd());
    dns_services.add_to_wait(w);
    int wait_ms = longest_wait_ms;

    sip_network_in_wait = true;
    srv_run_mutex.unlock();
    int ready = w.wait(wait_ms);
    sip_network_in_wait = false;
    ++sip_network_waits_left;
    srv_run_mutex.lock();
    if (ready <= 0) continue;

    if (w.readable(wake_descriptor())) {
      uint64_t count;
      while (read(wake_descriptor(), &count, sizeof count) > 0) {
      }
    }
    for (auto& u : udp) {
      if (!w.readable(u.second.fd())) continue;
      // ICMP errors first: an unreachable destination moves its client
      // transactions on, and the error no longer holds the socket ready.
      udp_report_errors(u.second.fd());
      for (int i = 0; i < datagrams_per_pass; ++i) {
        str datagram;
        ip_port source;
        u.second.receive(datagram, source);
        if (datagram.empty()) break;
        handle_datagram(u.first, u.second, datagram, source);
      }
    }
    // The whole backlog is taken in, so that a flood of connections cannot
    // keep a new client waiting behind it; the table's limits and each
    // address's pace (sip_rate) apply to what was accepted.
    for (auto& l : listeners) {
      if (!w.readable(l.second.fd())) continue;
      for (int i = 0; i < accepts_per_pass; ++i) {
        tcp_connection c = l.second.accept();
        if (!c.is_set()) break;
        start_sip_connection(c, sip_key_transport(l.first), l.first);
      }
    }
    dns_services.serve(w);
  }
  sip_network_running = false;
  srv_run_mutex.unlock();
}

namespace {

bool send_to_destination(const str& key, const sip_destination& destination,
                         const str& bytes) {
  return sip_transport_send(destination.transport, key, destination.address,
                            bytes, destination.tls_name);
}

}  // namespace

void sip_transport_connect() {
  dispatch_hooks.send_packet = send_packet;
  transaction_hooks.send = send_to_destination;
  transaction_hooks.local_address = sip_local_address;
}
