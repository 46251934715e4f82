// What the administration's actions need of the process layer above it:
// the midnight job and the registration statistics. Set at start-up by
// register_process; the defaults log that nothing ran. Called
// under ctrl_run_mutex.
#pragma once

#include "foundation/clock.h"

struct webadmin_process_entries {
  // Runs the daily midnight job now.
  void (*midnight_job)();
  // Feeds the registration statistics: all rows, rows with an empty event.
  void (*total_usage_sample)(time_ms time, int total, int other);
};

extern webadmin_process_entries webadmin_process_calls;
