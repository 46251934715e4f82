#include "process/main_loop.h"

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "process/daemon.h"
#include "process/http_connection.h"
#include "process/keep_alive.h"
#include "process/listening_ports.h"
#include "process/stop.h"
#include "provisioning/tftp.h"
#include "records/cdr_queue.h"
#include "transport/access_list.h"
#include "transport/fd_wait.h"
#include "web/web_ports.h"

namespace {

// The longest wait of one pass: sockets reopened by a restart on another
// thread are picked up within it.
constexpr int longest_wait_ms = 1000;

rtimestamp last_accept;

// Milliseconds until the next accept is allowed; 0 when it is now.
int accept_delay_ms() {
  int rate = get_setting(setting_http_rate).to_int();
  if (rate <= 0 || last_accept.is_zero()) return 0;
  int64_t left =
      1000 / rate - rtimestamp::ms_between(rtimestamp::now(), last_accept);
  return left > 0 ? int(left) : 0;
}

bool below_connection_cap() {
  int cap = get_setting(setting_tcpcon_web).to_int();
  return cap <= 0 || http_connection_count.load() < cap;
}

}  // namespace

void main_loop_pass(int max_wait_ms) {
  assert_locked(ctrl_run_mutex, "main_loop_pass");
  // Call records waiting for the disk are tried again once a pass.
  if (cdr_queue_size() > 0) cdr_queue_flush();
  fd_wait wait;
  wait.add_read(stop_signal_fd());
  for (const udp_service& s : main_loop_services) wait.add_read(s.socket.fd());
  for (const udp_socket& s : tftp_read_ports) wait.add_read(s.fd());
  for (const auto& t : tftp_transfers) wait.add_read(t.second.socket.fd());
  int delay = accept_delay_ms();
  bool capped = !below_connection_cap();
  bool accepting = delay == 0 && !capped;
  if (accepting)
    for (const web_port& p : web_ports) wait.add_read(p.listener.fd());
  // Held back by the cap: the end of a connection thread ends the wait.
  if (capped) wait.add_read(http_connection_ends_fd());
  int wait_ms = max_wait_ms;
  if (!accepting && delay > 0 && delay < wait_ms) wait_ms = delay;
  ctrl_run_mutex.unlock();
  int ready = wait.wait(wait_ms);
  ctrl_run_mutex.lock();
  if (stop_requested()) stop_server();
  if (ready <= 0) return;
  if (capped && wait.readable(http_connection_ends_fd()))
    http_connection_ends_drain();

  str datagram;
  ip_port source;
  // Copies of the handles: a handler may change the lists.
  std::vector<udp_service> services = main_loop_services;
  for (udp_service& s : services) {
    if (!wait.readable(s.socket.fd())) continue;
    s.socket.receive(datagram, source);
    if (!datagram.empty() && s.receive) s.receive(s.socket, datagram, source);
  }
  std::vector<udp_socket> tftp_ports = tftp_read_ports;
  for (udp_socket& s : tftp_ports) {
    if (!wait.readable(s.fd())) continue;
    s.receive(datagram, source);
    if (!datagram.empty() && access_list::check(source))
      tftp_receive_request(s, datagram, source);
  }
  for (auto& t : tftp_transfers) {
    if (!wait.readable(t.second.socket.fd())) continue;
    t.second.socket.receive(datagram, source);
    if (!datagram.empty() && access_list::check(source))
      tftp_receive_transfer(t.second, datagram, source);
    break;  // the handler may have removed transfers
  }
  if (accepting) {
    std::vector<web_port> ports = web_ports;
    for (const web_port& p : ports) {
      if (!wait.readable(p.listener.fd())) continue;
      last_accept = rtimestamp::now();
      start_http_connection(p);
      break;  // one accept per pass keeps the pacing
    }
  }
}

void main_loop() {
  ctrl_run_mutex.lock();
  keep_alive_start();
  cpu_sampling_start();
  if (!open_listening_ports() && check_ports)
    fatal_start_error(str("A listening port cannot be opened: exiting"));
  for (;;) main_loop_pass(longest_wait_ms);
}
