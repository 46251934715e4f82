#include "foundation/timezone.h"

#include <ctime>
#include <mutex>

#include "foundation/log.h"
#include "foundation/xml.h"

std::map<str, zone> zone_map;
bool zones_loaded = false;
str zone_dictionary("timezones.xml");
const str default_zone_name("GMT");

namespace {

// Guards the lazily built day tables; a leaf lock that only builds strings.
std::mutex years_lock;

const int month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool is_leap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
  return month == 2 && is_leap(year) ? 29 : month_days[month - 1];
}

// Day of the year (0-based) of a date, Gregorian rule; the day may exceed the
// month's length and then runs into the next month.
int day_of_year(int year, int month, int day) {
  int d = day - 1;
  for (int m = 1; m < month; ++m) d += days_in_month(year, m);
  return d;
}

// Weekday (1 Sunday to 7 Saturday) of 1 January of a year.
int new_year_weekday(int year) {
  long days = 0;
  for (int y = 1970; y < year; ++y) days += is_leap(y) ? 366 : 365;
  for (int y = year; y < 1970; ++y) days -= is_leap(y) ? 366 : 365;
  int w = (int)(((days + 4) % 7 + 7) %
                7);  // 1970-01-01 was a Thursday (4, 0-based)
  return w + 1;
}

// The day of the year (0-based) that a rule selects; -1 when none qualifies.
int rule_day(int year, int month, int day, int day_of_week, int week_of_month) {
  if (month < 1 || month > 12) return -1;
  int first = day_of_year(year, month, 1);
  int len = days_in_month(year, month);
  if (day >= 1) return day <= len ? first + day - 1 : -1;
  int weekday = (new_year_weekday(year) - 1 + first) % 7 + 1;
  int count = 0, last = -1;
  for (int d = 0; d < len; ++d) {
    if (weekday == day_of_week) {
      ++count;
      last = first + d;
      if (count == week_of_month) return last;
    }
    weekday = weekday % 7 + 1;
  }
  return last;
}

int read_time(const str& text) {
  return text.field(0, ':').to_int() * 3600 + text.field(1, ':').to_int() * 60;
}

void set_zone_field(zone& z, const str& name, const str& value) {
  struct field {
    const char* name;
    int zone::*member;
    bool is_time;
    bool is_week;
  };
  static const field fields[] = {
      {"gmt_offset", &zone::gmt_offset, false, false},
      {"dst_offset", &zone::dst_offset, false, false},
      {"dst_start_month", &zone::dst_start_month, false, false},
      {"dst_start_day", &zone::dst_start_day, false, false},
      {"dst_start_day_of_week", &zone::dst_start_day_of_week, false, false},
      {"dst_start_week_of_month", &zone::dst_start_week_of_month, false, true},
      {"dst_start_time", &zone::dst_start_time, true, false},
      {"dst_stop_month", &zone::dst_stop_month, false, false},
      {"dst_stop_day", &zone::dst_stop_day, false, false},
      {"dst_stop_day_of_week", &zone::dst_stop_day_of_week, false, false},
      {"dst_stop_week_of_month", &zone::dst_stop_week_of_month, false, true},
      {"dst_stop_time", &zone::dst_stop_time, true, false},
  };
  for (const field& f : fields) {
    if (name != str(f.name)) continue;
    if (f.is_time)
      z.*f.member = read_time(value);
    else if (f.is_week && value.equals_nocase("last"))
      z.*f.member = 9;
    else
      z.*f.member = value.to_int();
    return;
  }
  z.extra[name] = value;
}

}  // namespace

str zone_year_table(zone& z, int year) {
  std::lock_guard<std::mutex> hold(years_lock);
  auto it = z.years.find(year);
  if (it != z.years.end()) return it->second;
  int days = is_leap(year) ? 366 : 365;
  str table('0', days);
  if (z.dst_offset != 0) {
    int start = rule_day(year, z.dst_start_month, z.dst_start_day,
                         z.dst_start_day_of_week, z.dst_start_week_of_month);
    if (start < 0) start = 0;
    int stop = rule_day(year, z.dst_stop_month, z.dst_stop_day,
                        z.dst_stop_day_of_week, z.dst_stop_week_of_month);
    if (stop < 0) stop = start;
    if (stop < start) {
      // Daylight time across the new year: from 1 January to the stop day,
      // and again from the start day to the end of the year.
      for (int d = 0; d < stop; ++d) table.set_char(d, '1');
      table.set_char(stop, '3');
      table.set_char(start, '2');
      for (int d = start + 1; d < days; ++d) table.set_char(d, '1');
    } else {
      table.set_char(start, '2');
      for (int d = start + 1; d < days; ++d) table.set_char(d, '1');
      table.set_char(stop, '3');
      for (int d = stop + 1; d < days; ++d) table.set_char(d, '0');
    }
  }
  z.years[year] = table;
  return table;
}

namespace {

// Whether daylight time applies at a standard-time second of a day whose
// table byte is given.
bool in_daylight(const zone& z, int byte, long secs) {
  switch (byte) {
    case '1': return true;
    case '2': return secs >= z.dst_start_time;
    case '3': return secs < z.dst_stop_time - z.dst_offset;
    default: return false;
  }
}

void build_current_years() {
  time_t now = time(nullptr);
  struct tm tm_now;
  gmtime_r(&now, &tm_now);
  int year = tm_now.tm_year + 1900;
  for (auto& entry : zone_map) {
    zone_year_table(entry.second, year);
    zone_year_table(entry.second, year + 1);
  }
}

}  // namespace

void timezones_parse(const str& text) {
  zone& gmt = zone_map[default_zone_name];
  gmt.order = 999999;
  gmt.gmt_offset = 0;
  gmt.dst_offset = 0;
  xml_element root(text, true);
  if (root.name() != str("timezones")) return;
  str dict = root.attribute("dict");
  if (!dict.empty()) zone_dictionary = dict;
  str list;
  int order = 0;
  str children = root.raw_content();
  while (!children.empty()) {
    xml_element child(xml_pop_element(children), false);
    if (child.name() != str("zone")) continue;
    str name = child.attribute("name");
    list += " ";
    list += name;
    zone& z = zone_map[name];
    z.order = ++order;
    z.years.clear();
    str fields = child.raw_content();
    while (!fields.empty()) {
      xml_element f(xml_pop_element(fields), false);
      if (f.name().empty()) continue;
      set_zone_field(z, f.name(), f.content());
    }
  }
  if (!list.empty() && log_enabled(log_general, 7))
    log_write(log_general, 7, str::format("Found time zones%s", &list),
              str::null);
}

void timezones_load(const str& zone_file) {
  if (zones_loaded) return;
  timezones_parse(zone_file);
  build_current_years();
  zones_loaded = true;
}

void zone_local_time(unsigned int time, const str& zone_name, int& offset,
                     int& year, int& weekday, int& month, int& day, int& hour,
                     int& minute, int& second) {
  offset = 0;
  auto it = zone_map.find(zone_name);
  if (it == zone_map.end()) it = zone_map.find(default_zone_name);
  if (it == zone_map.end()) return;
  zone& z = it->second;
  unsigned int local = time + (unsigned int)z.gmt_offset;
  offset = z.gmt_offset;
  unsigned int days = local / 86400;
  int wd = (int)((days + 4) % 7);
  long secs = local % 86400;
  int y = 1970 + 4 * (int)(days / 1461);
  int r = (int)(days % 1461);
  int yday;
  if (r < 365) {
    yday = r;
  } else if (r < 730) {
    yday = r - 365;
    y += 1;
  } else if (r < 1096) {
    yday = r - 730;
    y += 2;
  } else {
    yday = r - 1096;
    y += 3;
  }
  str table = zone_year_table(z, y);
  if (!table.empty() && in_daylight(z, table[yday], secs)) {
    secs += z.dst_offset;
    offset += z.dst_offset;
    if (secs >= 86400) {
      secs -= 86400;
      ++yday;
      wd = (wd + 1) % 7;
    }
  }
  int m = 1;
  while (m < 12 && yday >= days_in_month(y, m)) {
    yday -= days_in_month(y, m);
    ++m;
  }
  if (m == 12 && yday >= 31) {  // carried past 31 December
    yday -= 31;
    m = 1;
    ++y;
  }
  year = y;
  weekday = wd;
  month = m;
  day = yday + 1;
  hour = (int)(secs / 3600);
  minute = (int)((secs % 3600) / 60);
  second = (int)(secs % 60);
}

int zone_make_time(const str& zone_name, int year, int month, int day, int hour,
                   int minute, int second) {
  if (year < 2000 || year > 2099 || month < 1 || month > 12 || day < 1 ||
      day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59)
    return 0;
  unsigned int t = 0;
  for (int y = 1970; y < year; ++y) t += (is_leap(y) ? 366u : 365u) * 86400u;
  int yday = day_of_year(year, month, day);
  int secs = hour * 3600 + minute * 60 + second;
  t += (unsigned int)yday * 86400u + (unsigned int)secs;
  auto it = zone_map.find(zone_name);
  if (it == zone_map.end()) return (int)t;
  zone& z = it->second;
  t -= (unsigned int)z.gmt_offset;
  if (z.dst_offset != 0) {
    str table = zone_year_table(z, year);
    int days = table.length();
    if (yday < days && in_daylight(z, table[yday], secs))
      t -= (unsigned int)z.dst_offset;
  }
  return (int)t;
}
