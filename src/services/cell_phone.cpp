/*
 * Decides whether a call may also ring an extension's cell phone. The tests run from settings to
 * caller to time of day, and the first one that applies settles the answer.
 */
#include "services/cell_phone.h"

#include "config/account_lookups.h"
#include "config/global_number.h"
#include "config/schema.h"
#include "config/time_zones.h"
#include "features/service_flags.h"
#include "foundation/clock.h"
#include "foundation/date_text.h"
#include "foundation/log.h"
#include "sip/name_addr.h"

bool cell_phone_allowed(int row, int domain, int account, int extension,
                        str& cell, str& cell_time) {
  // Both outputs are filled before the first return, so they are set even when the answer is
  // false.
  cell = extensions.get(extension, col_cell);
  cell_time = extensions.get(extension, col_cell_time);
  if (cell.empty() || cell_time.empty()) return false;

  name_addr from(calls.get(row, col_from));
  str caller = to_global_number(domain, from.get_uri().user());
  // A From without a usable number skips this test and goes on to the time rules.
  if (!caller.empty() && find_extension_by_cell(domain, caller) == account) {
    if (log_enabled(log_app, 7))
      log_write(log_app, 7,
                str("Attendant: No forking to the cell phone because call "
                    "comes from that number"),
                str::null);
    return false;
  }

  str night = extensions.get(extension, col_cell_night);
  if (night == str("specify")) {
    // Taken in the account's own time zone, since the weekly hours are compared with it.
    str now =
        zone_time_text(unsigned(now_seconds()), account_time_zone(account));
    return service_flag_in_schedule(
        now, extensions.get(extension, col_hours_holiday),
        extensions.get(extension, col_hours_sun),
        extensions.get(extension, col_hours_mon),
        extensions.get(extension, col_hours_tue),
        extensions.get(extension, col_hours_wed),
        extensions.get(extension, col_hours_thu),
        extensions.get(extension, col_hours_fri),
        extensions.get(extension, col_hours_sat));
  }
  if (night.is_number()) return service_flag_state(night.to_int()) == str::f;
  // Any other cell_night text sets no time limit.
  return true;
}
