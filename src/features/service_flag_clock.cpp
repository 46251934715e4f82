// The clock pass over the service flags in mode "clock": the schedule's
// value copied into the state whenever it changes.
#include "callcontrol/phone_entries.h"
#include "config/account_lookups.h"
#include "config/schema.h"
#include "config/time_zones.h"
#include "features/service_flags.h"
#include "foundation/clock.h"
#include "foundation/date_text.h"

namespace {

constexpr unsigned clock_step = 15;
const str mode_clock("clock");

}  // namespace

int service_flag_clock_pass(unsigned now) {
  int delay = int(clock_step - now % clock_step);
  row_set flags = srvflags.select(col_mode, mode_clock, table::all, 0, false);
  for (int row : flags) {
    if (srvflags.get(row, col_mode) != mode_clock) continue;
    int account = users.find2(col_id, str(row, 1), col_type, t_srvflags);
    if (!account) continue;
    str zone = domain_time_zone(user_domain(account));
    str text = zone_time_text(now, zone);
    str value = service_flag_schedule_state(text, row) ? str::t : str::f;
    if (value == srvflags.get(row, col_last)) continue;
    srvflags.set(row, col_last, value, true, true);
    if (value == srvflags.get(row, col_state)) continue;
    srvflags.set(row, col_state, value, true, true);
    phone_notices.notify_dialog_state(account, 0);
  }
  return delay;
}

int service_flag_clock_refresh() {
  return service_flag_clock_pass(unsigned(time_ms_to_seconds(time_ms_now())));
}
