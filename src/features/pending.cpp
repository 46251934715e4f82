// Stand-ins until the feature services are built: no service flag has a
// clock and no wake-up call is booked. The call services' stand-ins write
// one line (category 3, level 9) with their name and the leg or row, and
// return the neutral value: no permission, no call found.
#include "features/feature_calls.h"
#include "features/group_calls.h"
#include "features/pickup.h"
#include "features/service_flags.h"
#include "features/wakeup.h"
#include "foundation/clock.h"
#include "foundation/log.h"

namespace {
void pending(const char* name, const str& what) {
  if (!log_enabled(3, 9)) return;
  str n(name);
  log_write(3, 9, str::format("Stand-in %s: %s", &n, &what), str::null);
}
}  // namespace

// Only the timing of the pass: the seconds to the next multiple of 15 s.
int service_flag_clock_refresh() { return 15 - int(now_seconds() % 15); }

void wakeup_load() {}
void wakeup_run() {}
void wakeup_schedule(time_ms, int account, const str& purpose, const str&,
                     const str&) {
  pending("wakeup_schedule", str::format("%d %s", account, &purpose));
}
void wakeup_cancel(int account, const str& purpose) {
  pending("wakeup_cancel", str::format("%d %s", account, &purpose));
}
time_ms wakeup_next_time(const str& text, const str&) {
  pending("wakeup_next_time", text);
  return time_ms_now();
}

hunt_group::hunt_group(const str& k) : key(k) {}
void hunt_group::start() { pending("hunt_group::start", key); }
paging::paging(const str& k) : key(k) {}
void paging::start() { pending("paging::start", key); }
acd::acd(const str& k) : key(k) {}
void acd::start() { pending("acd::start", key); }
service_flag_call::service_flag_call(const str& k) : key(k) {}
void service_flag_call::start() { pending("service_flag_call::start", key); }
starcode_call::starcode_call(const str& k) : key(k) {}
void starcode_call::start(const str& number, bool pin_accepted) {
  pending("starcode_call::start",
          str::format("%s %s %d", &key, &number, pin_accepted ? 1 : 0));
}

bool account_in_list(int account, int other, const str& column) {
  pending("account_in_list", str::format("%d %d %s", account, other, &column));
  return false;
}
int directed_pickup(int account, int call_row, const str& target) {
  pending("directed_pickup",
          str::format("%d %d %s", account, call_row, &target));
  return 0;
}
int undirected_pickup(int account, int call_row) {
  pending("undirected_pickup", str::format("%d %d", account, call_row));
  return 0;
}
int find_parked_call(int caller, int call_row, const str& orbit) {
  pending("find_parked_call",
          str::format("%d %d %s", caller, call_row, &orbit));
  return 0;
}
