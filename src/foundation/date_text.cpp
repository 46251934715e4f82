#include "foundation/date_text.h"

#include <time.h>

#include "foundation/timezone.h"

str weekday_name(int weekday) {
  static const str names[7] = {str("Sun"), str("Mon"), str("Tue"), str("Wed"),
                               str("Thu"), str("Fri"), str("Sat")};
  return weekday >= 2 && weekday <= 7 ? names[weekday - 1] : names[0];
}

str month_name(int month) {
  static const str names[12] = {str("Jan"), str("Feb"), str("Mar"), str("Apr"),
                                str("May"), str("Jun"), str("Jul"), str("Aug"),
                                str("Sep"), str("Oct"), str("Nov"), str("Dec")};
  return month >= 1 && month <= 11 ? names[month - 1] : names[11];
}

namespace {

struct local_time {
  int offset = 0, year = 0, weekday = 0, month = 0, day = 0, hour = 0,
      minute = 0, second = 0;
};

local_time fields(unsigned int time, const str& zone_name) {
  local_time t;
  zone_local_time(time, zone_name, t.offset, t.year, t.weekday, t.month, t.day,
                  t.hour, t.minute, t.second);
  return t;
}

// The fields in the zone with the empty name, which falls back to GMT; in
// UTC when the zone table holds neither (not loaded).
local_time utc_fields(unsigned int time) {
  local_time out = fields(time, str::null);
  if (out.year != 0) return out;
  time_t t = time_t(time);
  tm u{};
  gmtime_r(&t, &u);
  out.year = u.tm_year + 1900;
  out.weekday = u.tm_wday;
  out.month = u.tm_mon + 1;
  out.day = u.tm_mday;
  out.hour = u.tm_hour;
  out.minute = u.tm_min;
  out.second = u.tm_sec;
  return out;
}

}  // namespace

str http_date(unsigned int time) {
  local_time t = utc_fields(time);
  str wd = weekday_name(t.weekday + 1), mn = month_name(t.month);
  return str::format("%s, %02d %s %d %02d:%02d:%02d GMT", &wd, t.day, &mn,
                     t.year, t.hour, t.minute, t.second);
}

str mail_date(unsigned int time) {
  local_time t = utc_fields(time);
  str wd = weekday_name(t.weekday + 1), mn = month_name(t.month);
  return str::format("%s, %02d %s %04d %02d:%02d:%02d -0000", &wd, t.day, &mn,
                     t.year, t.hour, t.minute, t.second);
}

str zone_time_text(unsigned int time, const str& zone_name, int* offset) {
  local_time t = fields(time, zone_name);
  if (offset) *offset = t.offset;
  return str::format("%d %02d %02d %02d:%02d:%02d %d", t.year, t.month, t.day,
                     t.hour, t.minute, t.second, t.weekday + 1);
}

int zone_midnight(unsigned int time, const str& zone_name, int& year,
                  int& month, int& day) {
  local_time t = fields(time, zone_name);
  year = t.year;
  month = t.month;
  day = t.day;
  return zone_make_time(zone_name, t.year, t.month, t.day, 0, 0, 0);
}
