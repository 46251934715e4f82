// acd_stat_probe: loads the configuration of a working directory as the
// start-up does and prints the day's statistics of an agent group (the
// pages' report), one "name=value" line per counter and total.
//
//   acd_stat_probe DIR QUEUE_ALIAS
//
// Test support only: not part of the installed program.
#include <unistd.h>

#include <cstdio>
#include <map>

#include "config/name_lookups.h"
#include "config/schema.h"
#include "features/acd_reports.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "foundation/timezone.h"
#include "process/configuration.h"
#include "process/hooks.h"
#include "web/embedded_files.h"

int main(int argc, char** argv) {
  if (argc != 3 || chdir(argv[1]) != 0) {
    std::fprintf(stderr, "usage: acd_stat_probe DIR QUEUE_ALIAS\n");
    return 1;
  }
  rtimestamp::init();
  log_up = false;
  embedded_files_register_all();
  set_hooks();
  load_configuration();
  timezones_load(web_file(str("timezones.xml")));
  ctrl_run_mutex.lock();
  int queue = find_account_global(str(argv[2]));
  if (!is_acd_account(queue)) {
    std::fprintf(stderr, "no agent group %s\n", argv[2]);
    return 1;
  }
  std::map<str, str> v;
  acd_statistics(queue, v, false, false);
  for (const auto& [name, value] : v) {
    if (name == "agents") continue;
    std::printf("%s=%s\n", name.c_str(), value.c_str());
  }
  ctrl_run_mutex.unlock();
  return 0;
}
