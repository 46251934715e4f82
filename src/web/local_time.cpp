/*
 * Turns a table's time stamp into local date and time text; zone_local_time fills the calendar
 * fields through its reference parameters.
 */
#include "web/local_time.h"

#include "foundation/timezone.h"

str format_local_time(const str& stamp, const str& zone) {
  if (stamp.empty()) return str();
  int offset = 0, year = 1970, weekday = 0, month = 1, day = 1, hour = 0,
      minute = 0, second = 0;
  zone_local_time(stamp.to_unsigned(), zone, offset, year, weekday, month, day,
                  hour, minute, second);
  return str::format("%d/%02d/%02d %02d:%02d:%02d", year, month, day, hour,
                     minute, second);
}
