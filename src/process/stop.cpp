#include "process/stop.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "callcontrol/call_ending.h"
#include "config/schema.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/process_facts.h"
#include "foundation/run_locks.h"
#include "foundation/system_log.h"
#include "media/callport/port_table.h"
#include "process/daemon.h"
#include "records/cdr_queue.h"
#include "records/http_client.h"
#include "records/sql_client.h"
#include "transport/fd_wait.h"
#include "transport/sip_connection.h"

namespace {

// One pass of the waits: short, so that the stop ends soon after its work.
constexpr int stop_poll_ms = 10;

int stop_pipe[2] = {-1, -1};
std::atomic<int> stop_signals{0};

void on_stop_signal(int) {
  if (stop_signals.fetch_add(1) >= 1) _exit(stop_forced_exit_code);
  char byte = 's';
  ssize_t written = write(stop_pipe[1], &byte, 1);
  (void)written;
}

// What the stop still waits for; each count under its own lock.
struct stop_left {
  int calls_rows = 0;
  int call_ports = 0;
  int records = 0;
  int deliveries = 0;
  int sending = 0;  // connections with bytes to deliver (a BYE)
  // What is lost when the process ends now (a port still open only waits
  // for the answer to its BYE).
  bool data() const {
    return calls_rows != 0 || records != 0 || deliveries != 0;
  }
  bool none() const { return !data() && call_ports == 0 && sending == 0; }
};

// Caller holds ctrl_run_mutex.
stop_left count_left() {
  stop_left left;
  if (cdr_queue_size() > 0) cdr_queue_flush();
  left.calls_rows = calls.row_count();
  left.records = cdr_queue_size();
  left.deliveries = http_client_queue_size() + web_client_exchange_count();
  srv_run_mutex.lock();
  left.call_ports = call_port_index_size();
  left.sending = sip_connections_sending();
  srv_run_mutex.unlock();
  return left;
}

int connection_count() {
  srv_run_mutex.lock();
  int n = int(sip_connections.size());
  srv_run_mutex.unlock();
  return n;
}

// Sleeps one pass without ctrl_run_mutex.
void stop_pause() {
  ctrl_run_mutex.unlock();
  fd_wait idle;
  idle.wait(stop_poll_ms);
  ctrl_run_mutex.lock();
}

void log_stop(int level, const str& text) {
  if (log_enabled(log_general, level))
    log_write(log_general, level, text, str::null);
}

}  // namespace

bool stop_signals_install() {
  if (pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  return true;
}

int stop_signal_fd() { return stop_pipe[0]; }

bool stop_requested() { return stop_signals.load() > 0; }

void stop_server() {
  assert_locked(ctrl_run_mutex, "stop_server");
  rtimestamp begin = rtimestamp::now();
  rtimestamp bound = rtimestamp::from_ms(stop_bound_ms);
  log_stop(1, str("Shutting down"));
  syslog_write(str("Shutting down"));
  server_stopping = true;
  int ended = end_every_call();
  stop_left left = count_left();
  while (!left.none() && rtimestamp::now() - begin < bound) {
    stop_pause();
    // A call the system placed meanwhile (a wake-up call) ends too.
    if (calls.row_count() > 0) ended += end_every_call();
    left = count_left();
  }
  // The SQL destinations get what is left of the bound; what they cannot
  // deliver in it is lost from them (logged by the client), the cdr table
  // keeps it.
  int64_t left_ms =
      stop_bound_ms - rtimestamp::ms_between(rtimestamp::now(), begin);
  ctrl_run_mutex.unlock();
  sql_flush(left_ms > 0 ? int(left_ms) : 0);
  ctrl_run_mutex.lock();
  srv_run_mutex.lock();
  close_sip_connections();
  srv_run_mutex.unlock();
  while (connection_count() > 0 && rtimestamp::now() - begin < bound)
    stop_pause();
  int connections = connection_count();
  bool forced = left.data() || connections > 0;
  if (forced) {
    log_stop(0, str::format("Shutting down: the bound of %d ms passed with "
                            "%d call rows, %d call records not written, %d "
                            "client requests not delivered and %d "
                            "connections left",
                            stop_bound_ms, left.calls_rows, left.records,
                            left.deliveries, connections));
  }
  if (left.call_ports > 0 || left.sending > 0)
    log_stop(2, str::format("Shutting down: %d call ports still wait for the "
                            "answer to their BYE, %d connections for their "
                            "peer",
                            left.call_ports, left.sending));
  log_stop(1, str::format("Shut down: %d calls ended", ended));
  process_exit(forced ? stop_forced_exit_code : 0);
}
