// Stand-ins until the system services are built: no statistics are kept and
// the maintenance thread only sleeps.
#include <poll.h>

#include "process/maintenance.h"
#include "process/statistics.h"

void maintenance_thread() {
  for (;;) poll(nullptr, 0, -1);
}

void cpu_sample() {}
void trunk_usage_sample(const str&, time_ms, int, int) {}
void total_usage_sample(time_ms, int, int) {}
