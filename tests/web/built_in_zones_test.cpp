// The built-in zone table against the C library under POSIX TZ rules (the
// rules in force today; no zone database needed).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

#include "foundation/timezone.h"
#include "web/embedded_files.h"

namespace {

// Every zone of the built-in file with today's rule.
const std::map<std::string, const char*> posix_rules = {
    {"Atlantic/Azores", "<-01>1<+00>,M3.5.0/0,M10.5.0/1"},
    {"Atlantic/Reykjavik", "GMT0"},
    {"Europe/London", "GMT0BST,M3.5.0/1,M10.5.0"},
    {"Europe/Dublin", "GMT0IST,M3.5.0/1,M10.5.0"},
    {"Europe/Lisbon", "WET0WEST,M3.5.0/1,M10.5.0"},
    {"Europe/Amsterdam", "CET-1CEST,M3.5.0,M10.5.0/3"},
    {"Europe/Berlin", "CET-1CEST,M3.5.0,M10.5.0/3"},
    {"Europe/Brussels", "CET-1CEST,M3.5.0,M10.5.0/3"},
    {"Europe/Budapest", "CET-1CEST,M3.5.0,M10.5.0/3"},
    {"Europe/Copenhagen", "CET-1CEST,M3.5.0,M10.5.0/3"},
    {"Europe/Madrid", "CET-1CEST,M3.5.0,M10.5.0/3"},
    {"Europe/Oslo", "CET-1CEST,M3.5.0,M10.5.0/3"},
    {"Europe/Paris", "CET-1CEST,M3.5.0,M10.5.0/3"},
    {"Europe/Prague", "CET-1CEST,M3.5.0,M10.5.0/3"},
    {"Europe/Rome", "CET-1CEST,M3.5.0,M10.5.0/3"},
    {"Europe/Stockholm", "CET-1CEST,M3.5.0,M10.5.0/3"},
    {"Europe/Vienna", "CET-1CEST,M3.5.0,M10.5.0/3"},
    {"Europe/Warsaw", "CET-1CEST,M3.5.0,M10.5.0/3"},
    {"Europe/Zurich", "CET-1CEST,M3.5.0,M10.5.0/3"},
    {"Europe/Athens", "EET-2EEST,M3.5.0/3,M10.5.0/4"},
    {"Europe/Bucharest", "EET-2EEST,M3.5.0/3,M10.5.0/4"},
    {"Europe/Helsinki", "EET-2EEST,M3.5.0/3,M10.5.0/4"},
    {"Europe/Kyiv", "EET-2EEST,M3.5.0/3,M10.5.0/4"},
    {"Europe/Sofia", "EET-2EEST,M3.5.0/3,M10.5.0/4"},
    {"Europe/Istanbul", "<+03>-3"},
    {"Europe/Moscow", "MSK-3"},
    {"Africa/Accra", "GMT0"},
    {"Africa/Algiers", "CET-1"},
    {"Africa/Lagos", "WAT-1"},
    {"Africa/Cairo", "EET-2EEST,M4.5.5/0,M10.5.4/24"},
    {"Africa/Johannesburg", "SAST-2"},
    {"Africa/Nairobi", "EAT-3"},
    {"Asia/Riyadh", "<+03>-3"},
    {"Asia/Tehran", "<+0330>-3:30"},
    {"Asia/Dubai", "<+04>-4"},
    {"Asia/Karachi", "PKT-5"},
    {"Asia/Kolkata", "IST-5:30"},
    {"Asia/Kathmandu", "<+0545>-5:45"},
    {"Asia/Dhaka", "<+06>-6"},
    {"Asia/Bangkok", "<+07>-7"},
    {"Asia/Jakarta", "WIB-7"},
    {"Asia/Hong_Kong", "HKT-8"},
    {"Asia/Manila", "PST-8"},
    {"Asia/Shanghai", "CST-8"},
    {"Asia/Singapore", "<+08>-8"},
    {"Asia/Seoul", "KST-9"},
    {"Asia/Tokyo", "JST-9"},
    {"Australia/Perth", "AWST-8"},
    {"Australia/Darwin", "ACST-9:30"},
    {"Australia/Adelaide", "ACST-9:30ACDT,M10.1.0,M4.1.0/3"},
    {"Australia/Brisbane", "AEST-10"},
    {"Australia/Sydney", "AEST-10AEDT,M10.1.0,M4.1.0/3"},
    {"Australia/Melbourne", "AEST-10AEDT,M10.1.0,M4.1.0/3"},
    {"Pacific/Auckland", "NZST-12NZDT,M9.5.0,M4.1.0/3"},
    {"Pacific/Fiji", "<+12>-12"},
    {"Pacific/Honolulu", "HST10"},
    {"America/Anchorage", "AKST9AKDT,M3.2.0,M11.1.0"},
    {"America/Los_Angeles", "PST8PDT,M3.2.0,M11.1.0"},
    {"America/Vancouver", "PST8PDT,M3.2.0,M11.1.0"},
    {"America/Denver", "MST7MDT,M3.2.0,M11.1.0"},
    {"America/Phoenix", "MST7"},
    {"America/Chicago", "CST6CDT,M3.2.0,M11.1.0"},
    {"America/Mexico_City", "CST6"},
    {"America/New_York", "EST5EDT,M3.2.0,M11.1.0"},
    {"America/Toronto", "EST5EDT,M3.2.0,M11.1.0"},
    {"America/Bogota", "<-05>5"},
    {"America/Lima", "<-05>5"},
    {"America/Caracas", "<-04>4"},
    {"America/Santiago", "<-04>4<-03>,M9.1.6/24,M4.1.6/24"},
    {"America/Halifax", "AST4ADT,M3.2.0,M11.1.0"},
    {"America/St_Johns", "NST3:30NDT,M3.2.0,M11.1.0"},
    {"America/Argentina/Buenos_Aires", "<-03>3"},
    {"America/Sao_Paulo", "<-03>3"},
};

class built_in_zones : public ::testing::Test {
 protected:
  void SetUp() override {
    embedded_files_register_all();
    zone_map.clear();
    auto it = embedded_files.find(str("timezones.xml"));
    ASSERT_NE(it, embedded_files.end());
    timezones_parse(str(it->second.bytes, it->second.length));
  }
  void TearDown() override { zone_map.clear(); }
};

}  // namespace

TEST_F(built_in_zones, every_zone_has_a_known_rule) {
  for (const auto& [name, z] : zone_map) {
    if (name == default_zone_name) continue;
    std::string n((const char*)name.data(), name.length());
    EXPECT_TRUE(posix_rules.count(n)) << n << " has no rule in this test";
  }
  for (const auto& [name, rule] : posix_rules)
    EXPECT_TRUE(zone_map.count(str(name.c_str()))) << name;
}

// Every half hour from 2026 to 2032 must give the C library's local
// fields and offset.
TEST_F(built_in_zones, agree_with_posix_rules) {
  const char* old = getenv("TZ");
  std::string saved = old ? old : "";
  for (const auto& [name, rule] : posix_rules) {
    setenv("TZ", rule, 1);
    tzset();
    int mismatches = 0;
    for (long t = 1767225600; t < 1988150400 && mismatches < 3; t += 1800) {
      time_t tt = (time_t)t;
      struct tm tm;
      localtime_r(&tt, &tm);
      int offset, year, weekday, month, day, hour, minute, second;
      zone_local_time((unsigned int)t, str(name.c_str()), offset, year, weekday,
                      month, day, hour, minute, second);
      if (offset != tm.tm_gmtoff || year != tm.tm_year + 1900 ||
          month != tm.tm_mon + 1 || day != tm.tm_mday || hour != tm.tm_hour ||
          minute != tm.tm_min || second != tm.tm_sec || weekday != tm.tm_wday) {
        ++mismatches;
        ADD_FAILURE() << name << " at " << t << ": offset " << offset << " "
                      << year << "-" << month << "-" << day << " " << hour
                      << ":" << minute << ", C library offset " << tm.tm_gmtoff
                      << " " << tm.tm_year + 1900 << "-" << tm.tm_mon + 1 << "-"
                      << tm.tm_mday << " " << tm.tm_hour << ":" << tm.tm_min;
      }
    }
  }
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}
