// The SIP threads for the transport tests: the network thread and the
// work-queue thread, started once per test program with the transport's
// parts connected (they run until the program ends), and helpers to reopen
// the SIP ports with test settings.
#pragma once

#include <thread>

#include "config/settings.h"
#include "foundation/host_network.h"
#include "foundation/run_locks.h"
#include "foundation/timeout.h"
#include "net_fixture.h"
#include "transport/fd_wait.h"
#include "transport/sip_network.h"
#include "transport/sip_ports.h"
#include "transport/udp_socket.h"

struct sip_test_threads {
  std::thread network, work_queue;
};
inline sip_test_threads& sip_threads() {
  static sip_test_threads& t = *new sip_test_threads;
  return t;
}

// Starts the threads unless they run (settings get their defaults the first
// time).
inline void start_sip_threads() {
  static bool defaults = false;
  if (!defaults) {
    defaults = true;
    settings_assign_defaults();
  }
  sip_test_threads& t = sip_threads();
  if (t.network.joinable()) return;
  single_thread_mode = false;
  sip_network_stop = false;
  sip_work_queue_stop = false;
  sip_transport_connect();
  t.work_queue = std::thread(run_sip_work_queue);
  t.network = std::thread(run_pbxsrv_sip);
  for (int i = 0; i < 200 && !sip_network_running; ++i) usleep(10000);
}

// Stops and joins them, so that suites that drive sip_thread_queue by hand
// can follow in the same program. Suites that start them call this in their
// TearDownTestSuite.
inline void stop_sip_threads() {
  sip_test_threads& t = sip_threads();
  if (!t.network.joinable()) return;
  sip_network_stop = true;
  sip_network_wake();
  t.network.join();
  sip_work_queue_stop = true;
  timeout wake;  // the work-queue thread looks at its flag once woken
  wake.set(sip_thread_queue, rtimestamp(0), callback());
  t.work_queue.join();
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
