// The wall clock as the local time of one of the system's time zones, in
// plain seconds, for the slots of the statistics and the maintenance passes.
#pragma once

#include <cstdint>

#include "foundation/clock.h"
#include "foundation/str.h"

constexpr int seconds_per_day = 86400;

// Local seconds since 1970-01-01 00:00:00 of that zone (GMT when unknown):
// the UTC seconds of t plus the zone's offset at t, daylight time included.
// Reads the loaded zone table only; any thread.
int64_t local_seconds(time_ms t, const str& zone_name);

// The local day number (local_seconds / seconds_per_day).
inline int64_t local_day(int64_t local) { return local / seconds_per_day; }
// The second within the local day.
inline int local_second_of_day(int64_t local) {
  return int(local % seconds_per_day);
}
