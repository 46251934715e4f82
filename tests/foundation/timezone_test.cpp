#include "foundation/timezone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "foundation/log.h"

namespace {

const char* zone_file =
    "<?xml version=\"1.0\"?>\r\n"
    "<timezones dict=\"tzdict\">"
    "<zone "
    "name=\"CET\"><gmt_offset>3600</gmt_offset><dst_offset>3600</dst_offset>"
    "<dst_start_month>3</dst_start_month><dst_start_day_of_week>1</"
    "dst_start_day_of_week>"
    "<dst_start_week_of_month>Last</"
    "dst_start_week_of_month><dst_start_time>2:00</dst_start_time>"
    "<dst_stop_month>10</dst_stop_month><dst_stop_day_of_week>1</"
    "dst_stop_day_of_week>"
    "<dst_stop_week_of_month>last</dst_stop_week_of_month><dst_stop_time>3</"
    "dst_stop_time>"
    "<ntp_note>a &amp; b</ntp_note></zone>"
    "<zone "
    "name=\"EST\"><gmt_offset>-18000</gmt_offset><dst_offset>3600</dst_offset>"
    "<dst_start_month>3</dst_start_month><dst_start_day_of_week>1</"
    "dst_start_day_of_week>"
    "<dst_start_week_of_month>2</dst_start_week_of_month><dst_start_time>2:00</"
    "dst_start_time>"
    "<dst_stop_month>11</dst_stop_month><dst_stop_day_of_week>1</"
    "dst_stop_day_of_week>"
    "<dst_stop_week_of_month>1</dst_stop_week_of_month><dst_stop_time>2:00</"
    "dst_stop_time></zone>"
    "<zone "
    "name=\"AEST\"><gmt_offset>36000</gmt_offset><dst_offset>3600</dst_offset>"
    "<dst_start_month>10</dst_start_month><dst_start_day_of_week>1</"
    "dst_start_day_of_week>"
    "<dst_start_week_of_month>1</dst_start_week_of_month><dst_start_time>2:00</"
    "dst_start_time>"
    "<dst_stop_month>4</dst_stop_month><dst_stop_day_of_week>1</"
    "dst_stop_day_of_week>"
    "<dst_stop_week_of_month>1</dst_stop_week_of_month><dst_stop_time>3:00</"
    "dst_stop_time></zone>"
    "<zone "
    "name=\"FIX15\"><gmt_offset>0</gmt_offset><dst_offset>3600</dst_offset>"
    "<dst_start_month>4</dst_start_month><dst_start_day>15</"
    "dst_start_day><dst_start_time>1:30</dst_start_time>"
    "<dst_stop_month>9</dst_stop_month><dst_stop_day>15</"
    "dst_stop_day><dst_stop_time>2:00</dst_stop_time></zone>"
    "<zone "
    "name=\"TWICE\"><gmt_offset>60</gmt_offset><dst_offset>0</dst_offset></"
    "zone>"
    "<other/>"
    "<zone name=\"TWICE\"><gmt_offset>120</gmt_offset></zone>"
    "</timezones>";

class zones : public ::testing::Test {
 protected:
  void SetUp() override {
    zone_map.clear();
    timezones_parse(str(zone_file));
  }
};

struct local_fields {
  int offset = -1, year = -1, weekday = -1, month = -1, day = -1, hour = -1,
      minute = -1, second = -1;
};

local_fields local(unsigned int t, const char* zone_name) {
  local_fields f;
  zone_local_time(t, str(zone_name), f.offset, f.year, f.weekday, f.month,
                  f.day, f.hour, f.minute, f.second);
  return f;
}

// Compares every hour from 2000 to 2037 with the C library under a POSIX TZ
// rule (no zone database needed).
void compare_with_posix(const char* zone_name, const char* tz) {
  const char* old = getenv("TZ");
  std::string saved = old ? old : "";
  setenv("TZ", tz, 1);
  tzset();
  int mismatches = 0;
  for (long t = 946684800; t < 2145916800 && mismatches < 5; t += 3600) {
    time_t tt = (time_t)t;
    struct tm tm;
    localtime_r(&tt, &tm);
    local_fields f = local((unsigned int)t, zone_name);
    if (f.year != tm.tm_year + 1900 || f.month != tm.tm_mon + 1 ||
        f.day != tm.tm_mday || f.hour != tm.tm_hour || f.minute != tm.tm_min ||
        f.second != tm.tm_sec || f.weekday != tm.tm_wday ||
        f.offset != tm.tm_gmtoff) {
      ++mismatches;
      ADD_FAILURE() << zone_name << " at " << t << ": got " << f.year << "-"
                    << f.month << "-" << f.day << " " << f.hour << ":"
                    << f.minute << " wd " << f.weekday << ", C library "
                    << tm.tm_year + 1900 << "-" << tm.tm_mon + 1 << "-"
                    << tm.tm_mday << " " << tm.tm_hour << ":" << tm.tm_min;
    }
  }
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace

TEST_F(zones, match_posix_rules_every_hour_2000_to_2037) {
  compare_with_posix("CET", "CET-1CEST,M3.5.0/2,M10.5.0/3");
  compare_with_posix("EST", "EST5EDT,M3.2.0,M11.1.0");
  compare_with_posix("AEST", "AEST-10AEDT,M10.1.0,M4.1.0/3");
}

TEST_F(zones, start_and_stop_edge_seconds) {
  local_fields f = local(1711846799, "CET");  // 2024-03-31 00:59:59 UTC
  EXPECT_EQ(f.hour, 1);
  EXPECT_EQ(f.minute, 59);
  EXPECT_EQ(f.second, 59);
  EXPECT_EQ(f.offset, 3600);
  f = local(1711846800, "CET");
  EXPECT_EQ(f.hour, 3);
  EXPECT_EQ(f.minute, 0);
  EXPECT_EQ(f.offset, 7200);
  // Stop day 2024-10-27: 00:59:59 UTC is 02:59:59 daylight, then 02:00
  // standard.
  f = local(1729990799, "CET");
  EXPECT_EQ(f.hour, 2);
  EXPECT_EQ(f.offset, 7200);
  f = local(1729990800, "CET");
  EXPECT_EQ(f.hour, 2);
  EXPECT_EQ(f.offset, 3600);
}

TEST_F(zones, epoch_in_gmt_and_unknown_zone) {
  for (const char* name : {"GMT", "no such zone"}) {
    local_fields f = local(0, name);
    EXPECT_EQ(f.year, 1970);
    EXPECT_EQ(f.month, 1);
    EXPECT_EQ(f.day, 1);
    EXPECT_EQ(f.hour, 0);
    EXPECT_EQ(f.weekday, 4);
    EXPECT_EQ(f.offset, 0);
  }
}

TEST_F(zones, no_zone_at_all_leaves_outputs) {
  zone_map.clear();
  local_fields f = local(0, "GMT");
  EXPECT_EQ(f.offset, 0);
  EXPECT_EQ(f.year, -1);
  EXPECT_EQ(f.hour, -1);
}

TEST_F(zones, day_tables) {
  zone& fixed = zone_map[str("FIX15")];
  str t = zone_year_table(fixed, 2023);
  ASSERT_EQ(t.length(), 365);
  int start = 31 + 28 + 31 + 14,
      stop = 31 + 28 + 31 + 30 + 31 + 30 + 31 + 31 + 14;
  EXPECT_EQ(t[start - 1], '0');
  EXPECT_EQ(t[start], '2');
  EXPECT_EQ(t[start + 1], '1');
  EXPECT_EQ(t[stop - 1], '1');
  EXPECT_EQ(t[stop], '3');
  EXPECT_EQ(t[stop + 1], '0');
  EXPECT_EQ(zone_year_table(fixed, 2024).length(), 366);
  zone& plain = zone_map[str("GMT")];
  str g = zone_year_table(plain, 2024);
  EXPECT_EQ(g, str('0', 366));
  // Start rule 5 in a month with four such weekdays takes the last one:
  // Sundays of February 2023 are 5, 12, 19 and 26.
  zone z;
  z.dst_offset = 3600;
  z.dst_start_month = 2;
  z.dst_start_day_of_week = 1;
  z.dst_start_week_of_month = 5;
  z.dst_stop_month = 11;
  z.dst_stop_day = 1;
  str tz = zone_year_table(z, 2023);
  EXPECT_EQ(tz[31 + 25], '2');
  z.years.clear();
  z.dst_start_week_of_month = 2;
  EXPECT_EQ(zone_year_table(z, 2023)[31 + 11], '2');
}

TEST_F(zones, file_details) {
  EXPECT_EQ(zone_dictionary, str("tzdict"));
  EXPECT_EQ(zone_map[str("CET")].dst_stop_time, 10800);
  EXPECT_EQ(zone_map[str("CET")].dst_start_week_of_month, 9);
  EXPECT_EQ(zone_map[str("CET")].extra[str("ntp_note")], str("a & b"));
  EXPECT_EQ(zone_map[str("TWICE")].gmt_offset, 120);
  EXPECT_EQ(zone_map[str("TWICE")].order, 6);
  EXPECT_EQ(zone_map[str("GMT")].order, 999999);
  zone_dictionary = str("timezones.xml");
}

TEST_F(zones, make_time_validity_and_inverse) {
  EXPECT_EQ(zone_make_time(str("GMT"), 1999, 1, 1, 0, 0, 0), 0);
  EXPECT_EQ(zone_make_time(str("GMT"), 2100, 1, 1, 0, 0, 0), 0);
  EXPECT_EQ(zone_make_time(str("GMT"), 2020, 13, 1, 0, 0, 0), 0);
  EXPECT_EQ(zone_make_time(str("GMT"), 2020, 1, 1, 24, 0, 0), 0);
  EXPECT_EQ(zone_make_time(str("GMT"), 2000, 2, 29, 0, 0, 0), 951782400);
  EXPECT_EQ((unsigned int)zone_make_time(str("GMT"), 2096, 2, 29, 0, 0, 0),
            3981312000u);
  EXPECT_EQ(zone_make_time(str("GMT"), 2021, 4, 31, 0, 0, 0),
            zone_make_time(str("GMT"), 2021, 5, 1, 0, 0, 0));
  EXPECT_EQ(zone_make_time(str("unknown"), 2024, 3, 31, 3, 0, 0), 1711854000);
  EXPECT_EQ(zone_make_time(str("CET"), 2024, 3, 31, 3, 0, 0), 1711846800);
  // The repeated hour at the stop takes the standard-time reading.
  EXPECT_EQ(zone_make_time(str("CET"), 2024, 10, 27, 2, 30, 0), 1729992600);
  for (unsigned int t = 946771200; t < 4102444800u - 86400;
       t += 86400 * 7 + 3601) {
    local_fields f = local(t, "EST");
    unsigned int back = (unsigned int)zone_make_time(
        str("EST"), f.year, f.month, f.day, f.hour, f.minute, f.second);
    if (f.offset == -18000 && f.month == 11 && f.hour == 1)
      continue;  // repeated hour
    ASSERT_EQ(back, t) << f.year << "-" << f.month << "-" << f.day << " "
                       << f.hour;
  }
}

namespace {

std::string last_log_text() {
  log_mutex.lock();
  std::string t = log_entries.empty()
                      ? ""
                      : std::string((const char*)log_entries.back().text.data(),
                                    log_entries.back().text.length());
  log_mutex.unlock();
  return t;
}

}  // namespace

// The load names every zone in one line (category 0, level 7); a file with
// another root leaves only GMT and writes nothing; a zone without a name is
// the zone with the empty name.
TEST(zone_file, load_line_other_root_and_nameless_zone) {
  log_reset_state();
  log_up = true;
  set_log_level(7);
  for (int c = 0; c < log_category_count; ++c) set_log_category(c, c == 0);
  zone_map.clear();
  timezones_parse(
      str("<timezones><zone "
          "name=\"A/B\"/><zone><gmt_offset>-3600</gmt_offset></zone>"
          "<zone name=\"C\"></zone></timezones>"));
  EXPECT_EQ(last_log_text(), "Found time zones A/B  C");
  ASSERT_TRUE(zone_map.count(str()));
  EXPECT_EQ(zone_map[str()].gmt_offset, -3600);
  EXPECT_EQ(zone_map[str()].order, 2);
  int offset, year, weekday, month, day, hour, minute, second;
  zone_local_time(0, str("no such zone"), offset, year, weekday, month, day,
                  hour, minute, second);
  EXPECT_EQ(offset, 0);  // an unknown name is GMT, not the nameless zone

  log_reset_state();
  log_up = true;
  set_log_level(9);
  zone_map.clear();
  timezones_parse(str("<zones><zone name=\"X\"/></zones>"));
  EXPECT_EQ(zone_map.size(), 1u);
  EXPECT_TRUE(zone_map.count(str("GMT")));
  EXPECT_EQ(last_log_text(), "");
  set_log_level(6);
  zone_map.clear();
  timezones_parse(str("<timezones><zone name=\"X\"/></timezones>"));
  EXPECT_EQ(last_log_text(), "");
  log_reset_state();
  zone_map.clear();
}

// Every hour from 2 January 2000 to 2037 in both hemispheres: zone_make_time
// gives back the time, except for the daylight reading of the repeated hour,
// for which it gives the standard one an hour later.
TEST_F(zones, make_time_inverts_every_hour_in_both_hemispheres) {
  for (const char* name : {"CET", "EST", "AEST"}) {
    int failures = 0;
    for (unsigned int t = 946771200; t < 2145916800u && failures < 3;
         t += 3600) {
      local_fields f = local(t, name);
      unsigned int back = (unsigned int)zone_make_time(
          str(name), f.year, f.month, f.day, f.hour, f.minute, f.second);
      local_fields later = local(t + 3600, name);
      bool repeated = later.day == f.day && later.hour == f.hour;
      unsigned int want = repeated ? t + 3600 : t;
      if (back != want) {
        ++failures;
        ADD_FAILURE() << name << " at " << t << ": " << f.year << "-" << f.month
                      << "-" << f.day << " " << f.hour << " gives " << back;
      }
    }
  }
}
