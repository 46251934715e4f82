// The SIP threads for the transport tests: the network thread and the
// work-queue thread, started once per test program with the transport's
// parts connected (they run until the program ends), and helpers to reopen
// the SIP ports with test settings.
#pragma once

#include <thread>

#include "config/settings.h"
#include "foundation/host_network.h"
#include "foundation/run_locks.h"
#include "net_fixture.h"
#include "transport/fd_wait.h"
#include "transport/sip_network.h"
#include "transport/sip_ports.h"
#include "transport/udp_socket.h"

inline void start_sip_threads() {
  static bool started = false;
  if (started) return;
  started = true;
  settings_assign_defaults();
  single_thread_mode = false;
  sip_transport_connect();
  std::thread(run_sip_work_queue).detach();
  std::thread(run_pbxsrv_sip).detach();
  for (int i = 0; i < 200 && !sip_network_running; ++i) usleep(10000);
}

// Reopens the SIP ports from the settings (as a settings change does), with
// the transport's parts connected again (other tests replace the hooks).
inline void reopen_sip_ports() {
  srv_run_mutex.lock();
  sip_transport_connect();
  open_sip_ports();
  srv_run_mutex.unlock();
  sip_network_wake();
}

// Waits at most ms for one datagram on the socket; empty when none came.
inline str receive_within(udp_socket& s, int ms, ip_port* from = nullptr) {
  fd_wait w;
  w.add_read(s.fd());
  str d;
  ip_port f;
  if (w.wait(ms) > 0) s.receive(d, f);
  if (from) *from = f;
  return d;
}
