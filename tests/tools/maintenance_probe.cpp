// maintenance_probe: runs the server's maintenance thread (with the log
// writer) on the configuration of a working directory, loaded as the start-up
// loads it, for the quarter-hour, midnight and automatic reboot checks under
// faketime. Unlike the server's start-up it leaves the setting reboot as the
// file has it, so that a check can start with "wait" or "next". Ends only
// through the automatic reboot (exit code 0) or a signal.
//
//   maintenance_probe DIR
//
// Test support only: not part of the installed program.
#include <pthread.h>
#include <unistd.h>

#include <cstdio>

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/log_writer.h"
#include "foundation/mutex.h"
#include "foundation/timezone.h"
#include "process/configuration.h"
#include "process/hooks.h"
#include "process/maintenance.h"
#include "web/embedded_files.h"

namespace {

int log_keep() { return get_setting(setting_log_keep).to_int(); }

void* log_writer_main(void*) {
  log_writer_thread(log_keep);
  return nullptr;
}

void* maintenance_main(void*) {
  maintenance_thread();
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || chdir(argv[1]) != 0) {
    std::fprintf(stderr, "usage: maintenance_probe DIR\n");
    return 1;
  }
  rtimestamp::init();
  process_foreground = true;
  log_up = true;
  embedded_files_register_all();
  set_hooks();
  load_configuration();
  timezones_load(web_file(str("timezones.xml")));
  if (log_enabled(log_general, 5))
    log_write(log_general, 5, str("Starting threads"), str::null);
  single_thread_mode = false;
  pthread_t writer, maintenance;
  pthread_create(&writer, nullptr, log_writer_main, nullptr);
  pthread_create(&maintenance, nullptr, maintenance_main, nullptr);
  for (;;) pause();
}
