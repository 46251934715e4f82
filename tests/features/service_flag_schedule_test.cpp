#include <gtest/gtest.h>

#include "../support/pbx_config.h"
#include "features/service_flags.h"
#include "foundation/clock.h"
#include "foundation/date_text.h"
#include "foundation/timezone.h"

namespace {

// A local time text on Monday 2026-03-09 at the given time.
str monday_at(const char* hh_mm) {
  return str::format("2026 03 09 %S:00 2", hh_mm);
}

TEST(service_flag_schedule, ranges_of_a_day) {
  const str day("8:00-12:00 13:00-17:00");
  const struct {
    const char* time;
    bool outside;
  } cases[] = {{"12:30", true},  {"08:00", false}, {"17:00", true},
               {"16:59", false}, {"07:59", true},  {"12:00", true},
               {"13:00", false}};
  for (const auto& c : cases)
    EXPECT_EQ(schedule_outside_ranges(monday_at(c.time), day), c.outside)
        << c.time;
  EXPECT_TRUE(schedule_outside_ranges(monday_at("10:00"), str("")));
}

TEST(service_flag_schedule, twelve_hour_suffixes_and_odd_ranges) {
  const struct {
    const char* ranges;
    const char* time;
    bool outside;
  } cases[] = {
      {"8-5PM", "08:00", false},      {"8-5PM", "16:59", false},
      {"8-5PM", "17:00", true},       {"9AM-12PM", "11:59", false},
      {"9AM-12PM", "12:00", true},    {"12PM-5PM", "12:00", false},
      {"12PM-5PM", "16:59", false},   {"12P-1P", "12:30", false},
      {"12AM-1AM", "00:30", false},   {"12AM-1AM", "12:30", true},
      {"9pm-10pm", "21:30", true},  // suffixes are case-sensitive
      {"9pm-10pm", "09:30", false},   {"22:00-06:00", "23:00", true},
      {"22:00-06:00", "03:00", true}, {"18:00-24:00", "23:59", false},
      {"0-8", "00:00", false},        {"-8 8-", "07:00", true},
      {"8", "08:00", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(schedule_outside_ranges(monday_at(c.time), str(c.ranges)),
              c.outside)
        << c.ranges << " at " << c.time;
}

TEST(service_flag_schedule, holidays_and_weekdays) {
  str christmas("2026 12 25 10:00:00 6");
  EXPECT_TRUE(schedule_holiday_match(christmas, str("12/25 1/1")));
  EXPECT_FALSE(schedule_holiday_match(christmas, str("12/24 1/1")));
  str new_year("2026 01 01 10:00:00 5");
  EXPECT_TRUE(schedule_holiday_match(new_year, str("01/01")));
  EXPECT_TRUE(schedule_holiday_match(new_year, str("1//1")));
  EXPECT_FALSE(schedule_holiday_match(new_year, str("11 1")));

  const str all_day("0-24");
  // A holiday is "true" whatever the weekday says.
  EXPECT_TRUE(service_flag_in_schedule(christmas, str("12/25"), all_day,
                                       all_day, all_day, all_day, all_day,
                                       all_day, all_day));
  // Each weekday reads its own argument (1 Sunday .. 7 Saturday).
  const str none;
  for (int weekday = 1; weekday <= 7; ++weekday) {
    str t = str::format("2026 03 10 10:00:00 %d", weekday);
    str cols[7];
    cols[weekday - 1] = all_day;
    EXPECT_FALSE(service_flag_in_schedule(t, none, cols[0], cols[1], cols[2],
                                          cols[3], cols[4], cols[5], cols[6]))
        << weekday;
    EXPECT_EQ(s(weekday_column(weekday)),
              std::string("sunmontuewedthufrisat", 3 * (weekday - 1), 3));
  }
  EXPECT_TRUE(service_flag_in_schedule(str("2026 03 10 10:00:00 8"), none,
                                       all_day, all_day, all_day, all_day,
                                       all_day, all_day, all_day));
  EXPECT_EQ(s(weekday_column(0)), "");
  EXPECT_EQ(s(weekday_column(8)), "");
}

struct service_flag_state_test : pbx_config {
  void SetUp() override {
    pbx_config::SetUp();
    timezones_parse(
        str("<timezones><zone name=\"Test/Plus12\"><gmt_offset>43200"
            "</gmt_offset><dst_offset>0</dst_offset></zone></timezones>"));
  }
  void flag(const str& column, const str& value) {
    srvflags.set(flag_row, column, value, false, false);
  }
  void every_day(const str& ranges) {
    for (int d = 1; d <= 7; ++d) flag(weekday_column(d), ranges);
  }
};

TEST_F(service_flag_state_test, stored_state_outside_clock_mode) {
  EXPECT_EQ(s(service_flag_state(flag_account)), "false");
  flag(col_state, str::t);
  EXPECT_EQ(s(service_flag_state(flag_account)), "true");
  flag(col_mode, str("on"));
  flag(col_state, str::null);
  EXPECT_EQ(s(service_flag_state(flag_account)), "");
}

TEST_F(service_flag_state_test, clock_mode_follows_the_schedule_in_the_zone) {
  domains.set(d1, col_tz, str("Test/Plus12"), false, false);
  flag(col_mode, str("clock"));
  flag(col_state, str::t);  // not consulted in clock mode
  unsigned now = unsigned(time_ms_to_seconds(time_ms_now()));
  str local = zone_time_text(now, str("Test/Plus12"));
  int hour = local.word(3, " ").word(0, ":").to_int();
  // The current hour of the zone is in range; in UTC it is twelve hours
  // away and would not be.
  every_day(str::format("%d-%d", hour, hour + 1));
  EXPECT_EQ(s(service_flag_state(flag_account)), "false");
  every_day(str::null);
  EXPECT_EQ(s(service_flag_state(flag_account)), "true");
}

TEST_F(service_flag_state_test, other_accounts_are_no_flags) {
  EXPECT_EQ(s(service_flag_state(ext[1])), "false");
  EXPECT_TRUE(logged_at("Account 201@d1.example is not a service flag", 3));
  EXPECT_EQ(s(service_flag_state(0)), "false");
}

}  // namespace
