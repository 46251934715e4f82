// Stand-ins until the feature services are built: no service flag has a
// clock and no wake-up call is booked. The call services' stand-ins write
// one line (category 3, level 9) with their name and the leg or row, and
// return the neutral value: no call found. A call handed to a service not
// built yet ends at once with 480 "Temporarily Unavailable".
#include "callcontrol/call_ending.h"
#include "features/feature_calls.h"
#include "features/group_calls.h"
#include "features/service_flags.h"
#include "features/wakeup.h"
#include "foundation/clock.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "sip/status_codes.h"

namespace {
void pending(const char* name, const str& what) {
  if (!log_enabled(log_app, 9)) return;
  str n(name);
  log_write(log_app, 9, str::format("Stand-in %s: %s", &n, &what), str::null);
}
// Ends the call handed to a service that is not built yet.
void unavailable(const str& key) {
  hangup_call_of_key(key, sip_temporarily_unavailable,
                     c_temporarily_unavailable);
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

void service_flag_call::start() {
  pending("service_flag_call::start", key);
  unavailable(key);
}
// The call events of the group and feature services: each stand-in logs its
// call; the ones that decide a join answer no, a page goes on.

void service_flag_call::on_media_end() {
  pending("service_flag_call::on_media_end", key);
}
void service_flag_call::on_dtmf(const str& digit) {
  pending("service_flag_call::on_dtmf", key + " " + digit);
}
