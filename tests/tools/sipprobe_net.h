// The network commands of sipprobe:
//   sipprobe resolve NAME TYPE [--blocking] [--log]
//       TYPE is A, AAAA, SRV, CNAME or NAPTR. Prints the answer text as the
//       resolver caches it (one record per line), nothing for a negative
//       answer; exit 3 when the request never completed (10 s). With
//       --blocking, prints what resolve_blocking gives for NAME (TYPE is
//       ignored). --log copies the log to the error stream.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "foundation/host_network.h"
#include "foundation/log.h"
#include "foundation/mutex.h"
#include "foundation/run_locks.h"
#include "foundation/timeout.h"
#include "transport/dns_resolver.h"
#include "transport/fd_wait.h"
#include "transport/sip_network.h"

namespace probe_net {

inline semaphore& done_sema() {
  static semaphore& s = *new semaphore;
  return s;
}
inline void request_done(const str&) { done_sema().signal(); }

// Serves the DNS client sockets (the part of the network thread the
// resolver needs).
inline void serve_dns() {
  srv_run_mutex.lock();
  for (;;) {
    fd_wait w;
    dns_services.add_to_wait(w);
    srv_run_mutex.unlock();
    w.wait(200);
    srv_run_mutex.lock();
    dns_services.serve(w);
  }
}

inline void print_log() {
  log_mutex.lock();
  for (const log_entry& e : log_entries)
    fprintf(stderr, "log %d %.*s\n", e.level, e.text.length(), e.text.data());
  log_mutex.unlock();
}

inline int resolve(int argc, char** argv) {
  if (argc < 4) return 1;
  bool blocking = false, show_log = false;
  for (int i = 4; i < argc; ++i) {
    if (strcmp(argv[i], "--blocking") == 0) blocking = true;
    if (strcmp(argv[i], "--log") == 0) show_log = true;
  }
  str name(argv[2]);
  int type = dns_type_from_name(str(argv[3]));
  if (type < 0) {
    fprintf(stderr, "unknown record type %s\n", argv[3]);
    return 1;
  }
  log_up = true;
  set_log_level(9);
  set_log_category(log_sip, true);
  set_log_length(-1);
  read_network_config(str::null);
  dns_services.open_sockets();
  single_thread_mode = false;
  std::thread(run_sip_work_queue).detach();
  std::thread(serve_dns).detach();
  int rc = 0;
  if (blocking) {
    str a = dns_services.resolve_blocking(name);
    printf("%.*s\n", a.length(), a.data());
  } else {
    srv_run_mutex.lock();
    dns_services.request(name, type, callback(request_done, name));
    srv_run_mutex.unlock();
    if (done_sema().wait(10000) == 2) {
      str answer;
      dns_services.lookup(name, type, answer);
      if (!answer.empty()) printf("%.*s\n", answer.length(), answer.data());
    } else {
      rc = 3;
    }
  }
  fflush(stdout);
  if (show_log) print_log();
  fflush(stderr);
  _exit(rc);
}

}  // namespace probe_net
