#include "process/local_time.h"

#include "foundation/timezone.h"

int64_t local_seconds(time_ms t, const str& zone_name) {
  unsigned seconds = unsigned(time_ms_to_seconds(t));
  int offset = 0, year, weekday, month, day, hour, minute, second;
  zone_local_time(seconds, zone_name, offset, year, weekday, month, day, hour,
                  minute, second);
  return int64_t(seconds) + offset;
}
