#include "webadmin/process_entries.h"

#include "foundation/log.h"

namespace {

void no_midnight_job() {
  if (log_enabled(log_web, 3))
    log_write(log_web, 3, str("Midnight job not run: no process layer"),
              str::null);
}

void no_usage_sample(time_ms, int, int) {}

}  // namespace

webadmin_process_entries webadmin_process_calls = {no_midnight_job,
                                                   no_usage_sample};
