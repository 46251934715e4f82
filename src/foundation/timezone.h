// Time zones of the system's own zone table (not the host's database): UTC
// seconds to local date and time and back, with daylight-saving rules by day
// or by weekday of a month. Times are 32-bit counts of seconds since
// 1970-01-01 00:00:00 UTC; weekdays here count 0 Sunday to 6 Saturday.
#pragma once

#include <map>

#include "foundation/str.h"

struct zone {
  int order = 0;       // position in the file from 1; 999999 for built-in GMT
  int gmt_offset = 0;  // seconds added to UTC for standard time
  int dst_offset = 0;  // seconds added on top during daylight time; 0: none
  int dst_start_month = 0;  // 1 to 12
  int dst_start_day = 0;    // day of month; 0 or less selects the weekday rule
  int dst_start_day_of_week = 0;    // 1 Sunday to 7 Saturday
  int dst_start_week_of_month = 0;  // 1 to 5, 9 the last
  int dst_start_time = 0;  // seconds after local midnight, standard time
  int dst_stop_month = 0;
  int dst_stop_day = 0;
  int dst_stop_day_of_week = 0;
  int dst_stop_week_of_month = 0;
  int dst_stop_time = 0;     // seconds after local midnight, daylight time
  std::map<int, str> years;  // day tables built so far
  std::map<str, str> extra;  // other child elements of the zone: name to text
};

// Zones by name (bytewise order). Filled once by timezones_load.
extern std::map<str, zone> zone_map;
extern bool zones_loaded;
// Dictionary section in which zone names are translated; the file's root
// attribute "dict" replaces it.
extern str zone_dictionary;
// "GMT": the zone used when a name is not found.
extern const str default_zone_name;

// Loads the text of the zone file (the start-up reads "timezones.xml", the
// disk override before the built-in file) into zone_map, once per process
// run; always provides "GMT". Logs "Found
// time zones%s" (category 0, level 7). Also builds the day tables of the
// current and the next year of every zone, so that threads converting
// current times never build one concurrently.
void timezones_load(const str& zone_file);

// Parses the text of a zone file into zone_map (the work of timezones_load
// without the once-only flag and the file lookup).
void timezones_parse(const str& text);

// The day table of a zone for a year: one byte per day from 1 January, "0"
// standard time, "1" daylight time, "2" the start day (daylight time from
// dst_start_time standard time on), "3" the stop day (daylight time before
// dst_stop_time - dst_offset standard time). Zones whose daylight period
// spans the new year (start after stop in the calendar) are marked from the
// new year to the stop and from the start to the year's end. Built on first
// use and kept in the zone's years; safe from any thread.
str zone_year_table(zone& z, int year);

// Local date and time of a UTC time in the named zone ("GMT" when unknown).
// offset receives the total offset applied. Outputs are left untouched (and
// offset set to 0) when no zone is known at all.
void zone_local_time(unsigned int time, const str& zone_name, int& offset,
                     int& year, int& weekday, int& month, int& day, int& hour,
                     int& minute, int& second);

// The UTC time of a local date and time in the named zone; 0 unless the year
// is 2000 to 2099, month 1 to 12, day 1 to 31, hour 0 to 23, minute and
// second 0 to 59. The day is not checked against the month. An unknown zone
// gives plain UTC. 32-bit arithmetic that wraps (unsigned from 2038 on).
int zone_make_time(const str& zone_name, int year, int month, int day, int hour,
                   int minute, int second);
