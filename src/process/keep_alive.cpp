#include "process/keep_alive.h"

#include <climits>

#include "callcontrol/co_lines.h"
#include "config/schema.h"
#include "config/table.h"
#include "features/service_flags.h"
#include "features/wakeup.h"
#include "foundation/run_locks.h"
#include "process/statistics.h"

timeout keep_alive_job;
timeout cpu_sample_job;

namespace {

void cpu_sampling_run() {
  cpu_sample();
  cpu_sample_job.set(http_thread_queue, rtimestamp::from_s(cpu_sample_seconds),
                     callback(cpu_sampling_run));
}

}  // namespace

void usage_samples(time_ms now) {
  assert_locked(ctrl_run_mutex, "usage_samples");
  static const str empty;
  trunk_usage_sample(str(), now, calls.size(),
                     calls.count(col_reference, empty));
  for (int trunk : trunks.rows(INT_MAX, 0, false)) {
    str name = trunks.get(trunk, col_name);
    if (name.empty()) continue;
    str number = str::format("%d", trunk);
    int count = 0;
    int primary = 0;
    for (int call : calls.select(col_trunk, number, INT_MAX, 0, false)) {
      ++count;
      if (calls.get(call, col_reference).empty()) ++primary;
    }
    trunk_usage_sample(name, now, count, primary);
  }
  total_usage_sample(now, registrations.size(),
                     registrations.count(col_event, empty));
}

void keep_alive_timer() {
  assert_locked(ctrl_run_mutex, "keep_alive_timer");
  int seconds = service_flag_clock_refresh();
  if (seconds < 1) seconds = 1;
  if (seconds > 15) seconds = 15;
  usage_samples(time_ms_now());
  wakeup_run();
  co_lines_expire_all();
  keep_alive_job.set(http_thread_queue, rtimestamp::from_s(seconds),
                     callback(keep_alive_timer));
}

void keep_alive_start() {
  keep_alive_job.set(http_thread_queue,
                     rtimestamp::from_s(keep_alive_first_seconds),
                     callback(keep_alive_timer));
}

void cpu_sampling_start() {
  cpu_sample_job.set(http_thread_queue, rtimestamp::from_s(cpu_sample_seconds),
                     callback(cpu_sampling_run));
}
