#include "process/main_loop.h"

#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "process/daemon.h"
#include "process/http_connection.h"
#include "process/keep_alive.h"
#include "process/listening_ports.h"
#include "process/stop.h"
#include "process/web_connections.h"
#include "provisioning/tftp.h"
#include "records/cdr_queue.h"
#include "transport/access_list.h"
#include "transport/fd_wait.h"
#include "web/web_ports.h"

namespace {

// The longest wait of one pass: sockets reopened by a restart on another
// thread are picked up within it.
constexpr int longest_wait_ms = 1000;

// Takes in every connection waiting on the listener (web_connections.h).
void accept_all(const web_port& port) {
  tcp_listener listener = port.listener;
  for (;;) {
    tcp_connection c = listener.accept();
    if (!c.is_set()) return;
    if (c.fd() < 0) continue;  // refused by the IP access list
    rtimestamp serve_after;
    int slot = web_connection_enter(c, rtimestamp::now(), serve_after);
    if (slot == 0) {
      c.close();
      continue;
    }
    if (!start_http_connection(port, c, slot, serve_after)) {
      web_connection_leave(slot);
      c.close();
      return;  // no thread now: the rest wait in the queue
    }
  }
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
  for (const web_port& p : web_ports) wait.add_read(p.listener.fd());
  ctrl_run_mutex.unlock();
  int ready = wait.wait(max_wait_ms);
  ctrl_run_mutex.lock();
  if (stop_requested()) stop_server();
  if (ready <= 0) return;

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
  std::vector<web_port> ports = web_ports;
  for (const web_port& p : ports)
    if (wait.readable(p.listener.fd())) accept_all(p);
}

void main_loop() {
  ctrl_run_mutex.lock();
  keep_alive_start();
  cpu_sampling_start();
  if (!open_listening_ports() && check_ports)
    fatal_start_error(str("A listening port cannot be opened: exiting"));
  for (;;) main_loop_pass(longest_wait_ms);
}
