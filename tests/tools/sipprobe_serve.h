// sipprobe serve --dir D [--no-ipv6] [--stun-trunk ID] [--seconds N] [--log]
//   Loads the settings of D (its pbx.xml) and runs the SIP network and
//   work-queue threads with the transport's parts connected, for N seconds
//   (default: until killed). --stun-trunk makes a fake trunk take STUN
//   datagrams with that 16-byte transaction id: each is reported on the
//   standard output as "stun trunk ID from ADDRESS". --log copies the log to
//   the error stream. --app MODE runs the call ports with a scripted
//   application (sipprobe_app.h) and the RTP thread; --commands also posts
//   the commands read from the standard input (sipprobe_bus.h).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "bus/system_messages.h"
#include "config/settings_file.h"
#include "foundation/host_network.h"
#include "foundation/log.h"
#include "foundation/mutex.h"
#include "media/handlers/bus_handlers.h"
#include "media/media_threads.h"
#include "registrar/bus_handlers.h"
#include "registrar/registrar_hooks.h"
#include "sipprobe_app.h"
#include "sipprobe_bus.h"
#include "transport/dispatch_hooks.h"
#include "transport/sip_network.h"

namespace probe_serve {

inline str& trunk_id() {
  static str& id = *new str;
  return id;
}

inline bool fake_trunk(const str& datagram, const ip_port& source) {
  if (datagram.substr(4, 16) != trunk_id()) return false;
  str from = ip_port_to_text(source);
  printf("stun trunk %.*s from %.*s\n", trunk_id().length(), trunk_id().data(),
         from.length(), from.data());
  fflush(stdout);
  return true;
}

inline int serve(int argc, char** argv) {
  const char* dir = nullptr;
  int seconds = 0;
  bool show_log = false;
  bool commands = false;
  for (int i = 2; i < argc; ++i) {
    if (strcmp(argv[i], "--dir") == 0 && i + 1 < argc)
      dir = argv[++i];
    else if (strcmp(argv[i], "--no-ipv6") == 0)
      system_ipv6 = false;
    else if (strcmp(argv[i], "--stun-trunk") == 0 && i + 1 < argc)
      trunk_id() = str(argv[++i]);
    else if (strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
      seconds = atoi(argv[++i]);
    else if (strcmp(argv[i], "--log") == 0)
      show_log = true;
    else if (strcmp(argv[i], "--commands") == 0)
      commands = true;
  }
  if (!dir || chdir(dir) != 0) {
    fprintf(stderr, "serve needs --dir with a readable folder\n");
    return 1;
  }
  load_settings();
  if (show_log) {
    log_up = true;
    set_log_level(9);
    for (int c = 0; c < log_category_count; ++c) set_log_category(c, true);
    set_log_stderr(true);
  }
  read_network_config(str::null);
  if (!trunk_id().empty()) sip_port_stun_hook = fake_trunk;
  // The core's parts without the call ports, which only --app adds.
  bus_fill_dispatch_hooks(dispatch_hooks);
  registrar_fill_dispatch_hooks(dispatch_hooks);
  registrar_set_bus_handlers();
  media_set_bus_handlers();
  bool app = probe_app::configure(argc, argv);
  if (app) probe_app::install();
  single_thread_mode = false;
  sip_transport_connect();
  if (app) std::thread(rtp_thread).detach();
  if (app) std::thread(audio_file_thread).detach();
  std::thread(run_sip_work_queue).detach();
  std::thread(run_pbxsrv_sip).detach();
  if (app && commands) std::thread(probe_bus::read_commands).detach();
  for (int i = 0; seconds <= 0 || i < seconds * 10; ++i) {
    usleep(100000);
    if (show_log) {
      // The writer thread is not running here: copy what waits.
      log_mutex.lock();
      while (!log_pending.empty()) {
        const log_entry& e = log_pending.front();
        fprintf(stderr, "%d %.*s\n", e.level, e.text.length(), e.text.data());
        log_pending.pop_front();
      }
      log_mutex.unlock();
    }
  }
  fflush(stdout);
  _exit(0);
}

}  // namespace probe_serve
