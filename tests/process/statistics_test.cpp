#include "process/statistics.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "../support/bmp_reader.h"
#include "../support/text.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/timezone.h"

namespace {

// Wall-clock time of a UTC date and time.
time_ms utc(int year, int month, int day, int hour, int minute, int second) {
  tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return time_ms(uint64_t(timegm(&t)) * 1000);
}

struct report {
  std::string addresses, cpu, calls, registrations;
};
std::vector<report> reports;

void record_report(const str& addresses, const str& cpu, const str& calls,
                   const str& registrations) {
  reports.push_back({s(addresses), s(cpu), s(calls), s(registrations)});
}

class Statistics : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_assign_defaults();
    timezones_parse(
        str("<timezones><zone name=\"Test/Plus2\"><gmt_offset>7200"
            "</gmt_offset><dst_offset>0</dst_offset></zone></timezones>"));
    statistics_clear();
    reports.clear();
    saved = performance_report;
    performance_report = record_report;
  }
  void TearDown() override {
    performance_report = saved;
    statistics_clear();
  }
  void (*saved)(const str&, const str&, const str&, const str&) = nullptr;
};

TEST_F(Statistics, SlotsAreSixMinutesOfTheLocalDay) {
  struct {
    const char* zone;
    time_ms time;
    int slot;
  } cases[] = {
      {"GMT", utc(2026, 3, 1, 0, 0, 0), 0},
      {"GMT", utc(2026, 3, 1, 0, 5, 0), 0},
      {"GMT", utc(2026, 3, 1, 0, 5, 59), 0},
      {"GMT", utc(2026, 3, 1, 0, 6, 0), 1},
      {"GMT", utc(2026, 3, 1, 0, 7, 0), 1},
      {"GMT", utc(2026, 3, 1, 12, 0, 0), 120},
      {"GMT", utc(2026, 3, 1, 23, 59, 59), 239},
      // Two hours ahead: 22:05 UTC is 00:05 local.
      {"Test/Plus2", utc(2026, 3, 1, 22, 5, 0), 0},
      {"Test/Plus2", utc(2026, 3, 1, 21, 59, 0), 239},
  };
  for (const auto& c : cases) {
    set_setting_raw(setting_timezone, str(c.zone));
    EXPECT_EQ(statistics_slot(c.time), c.slot) << c.zone << " " << c.time.value;
  }
}

TEST_F(Statistics, SlotKeepsItsMaximumAndMaxCoversTodayAndYesterday) {
  time_ms day1 = utc(2026, 3, 1, 10, 0, 0);
  trunk_usage_sample(str("carrier"), day1, 5, 2);
  trunk_usage_sample(str("carrier"), utc(2026, 3, 1, 10, 3, 0), 3, 4);
  total_usage_sample(day1, 40, 7);
  total_usage_sample(utc(2026, 3, 1, 10, 1, 0), 30, 9);
  EXPECT_EQ(trunk_usage_max(str("carrier")), 5);
  EXPECT_EQ(trunk_usage_max(str("other")), 0);
  EXPECT_EQ(trunk_usage_max(str()), 0);
  EXPECT_EQ(total_usage_max(), 40);
  // Both counts kept their maxima in slot 100 (10:00 to 10:06).
  decoded_bmp g = decode_bmp(s(trunk_usage_graph(str("carrier"))));
  ASSERT_TRUE(g.ok);
  EXPECT_EQ(g.columns[101].find_first_of("0"), 6u);

  // The next day: yesterday still counts.
  trunk_usage_sample(str("carrier"), utc(2026, 3, 2, 1, 0, 0), 1, 0);
  total_usage_sample(utc(2026, 3, 2, 1, 0, 0), 12, 0);
  EXPECT_EQ(trunk_usage_max(str("carrier")), 5);
  EXPECT_EQ(total_usage_max(), 40);
  // One more day: the first day is gone.
  trunk_usage_sample(str("carrier"), utc(2026, 3, 3, 1, 0, 0), 2, 0);
  EXPECT_EQ(trunk_usage_max(str("carrier")), 2);
  EXPECT_EQ(total_usage_max(), 12);
  // After a gap of two days nothing of before is left.
  total_usage_sample(utc(2026, 3, 5, 1, 0, 0), 3, 0);
  EXPECT_EQ(total_usage_max(), 3);
  EXPECT_EQ(trunk_usage_max(str("carrier")), 0);
}

TEST_F(Statistics, CrossingMidnightSendsOneReportWhenSwitchedOn) {
  struct {
    const char* cpu_report;
    const char* list;
    size_t reports;
  } cases[] = {
      {"true", "ops@example.test", 1},
      {"", "ops@example.test;noc@example.test", 1},
      {"false", "ops@example.test", 0},
      {"true", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cpu_report << "/" << c.list);
    statistics_clear();
    reports.clear();
    set_setting_raw(setting_email_cpu_report, str(c.cpu_report));
    set_setting_raw(setting_email_list_performance, str(c.list));
    load_sample(utc(2026, 3, 1, 23, 59, 57), 40, 10);
    trunk_usage_sample(str(), utc(2026, 3, 1, 23, 59, 58), 3, 1);
    EXPECT_TRUE(reports.empty());
    for (int i = 0; i < 5; i++)
      load_sample(utc(2026, 3, 2, 0, 0, i * 3), 20, 5);
    total_usage_sample(utc(2026, 3, 2, 0, 1, 0), 4, 4);
    ASSERT_EQ(reports.size(), c.reports);
    if (c.reports == 0) continue;
    EXPECT_EQ(reports[0].addresses, c.list);
    // The graphs are those of the day that ended: slot 239 holds 40 % and
    // 3 calls; the new day's samples are not in them.
    decoded_bmp cpu = decode_bmp(reports[0].cpu);
    ASSERT_TRUE(cpu.ok);
    EXPECT_EQ(cpu.columns[240].find_first_of("0", 1), 41u);
    EXPECT_EQ(cpu.columns[1].find_first_of("0", 1), 1u);
    decoded_bmp calls = decode_bmp(reports[0].calls);
    ASSERT_TRUE(calls.ok);
    EXPECT_EQ(calls.columns[240].find_first_of("0", 1), 4u);
    decoded_bmp regs = decode_bmp(reports[0].registrations);
    ASSERT_TRUE(regs.ok);
    EXPECT_EQ(regs.columns[1].find_first_of("0", 1), 1u);
  }
  // A clock set back to the day before starts no new day.
  statistics_clear();
  reports.clear();
  set_setting_raw(setting_email_cpu_report, str("true"));
  set_setting_raw(setting_email_list_performance, str("ops@example.test"));
  load_sample(utc(2026, 3, 2, 0, 10, 0), 1, 1);
  load_sample(utc(2026, 3, 1, 23, 50, 0), 1, 1);
  load_sample(utc(2026, 3, 2, 0, 20, 0), 1, 1);
  EXPECT_TRUE(reports.empty());
}

TEST_F(Statistics, GraphsAreFourBitBmpFilesWithOneColumnPerSlot) {
  load_sample(utc(2026, 3, 1, 0, 5, 0), 30, 10);  // slot 0
  load_sample(utc(2026, 3, 1, 0, 5, 3), 25, 12);  // slot 0 keeps 30 and 12
  load_sample(utc(2026, 3, 1, 0, 7, 0), 100, 0);  // slot 1
  load_sample(utc(2026, 3, 1, 12, 0, 0), 7, 7);   // slot 120
  std::string bytes = s(cpu_graph());
  ASSERT_GE(bytes.size(), 54u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  EXPECT_EQ(uint8_t(bytes[28]), 4);   // bits per pixel
  EXPECT_EQ(uint8_t(bytes[46]), 16);  // palette entries
  decoded_bmp g = decode_bmp(bytes);
  ASSERT_TRUE(g.ok);
  EXPECT_EQ(g.width, 241);
  EXPECT_EQ(g.height, 101);
  EXPECT_EQ(g.mode, "P");
  int background = g.at(5, 40);
  int first = g.at(1, 20);
  int second = g.at(1, 5);
  EXPECT_NE(first, background);
  EXPECT_NE(second, first);
  // The column of a slot: the second value's rows, then the first's, then
  // background (the grid lines aside).
  auto column_of = [&](int x) {
    std::string c;
    for (int y = 1; y < 101; y++) {
      int v = g.at(x, y);
      c += v == second ? 's' : v == first ? 'f' : '.';
    }
    return c;
  };
  EXPECT_EQ(column_of(1).substr(0, 30),
            std::string(12, 's') + std::string(18, 'f'));
  EXPECT_EQ(column_of(1).substr(30, 20), std::string(20, '.'));
  EXPECT_EQ(column_of(2), std::string(100, 'f'));
  EXPECT_EQ(column_of(121).substr(0, 10), std::string(7, 's') + "...");
  EXPECT_EQ(column_of(3).substr(0, 24), std::string(24, '.'));
  // Axes.
  EXPECT_EQ(g.at(0, 50), g.at(100, 0));
  EXPECT_NE(g.at(0, 50), background);
}

TEST_F(Statistics, UsageGraphsScaleAndShowYesterdayAfterTheLatestSlot) {
  trunk_usage_sample(str(), utc(2026, 3, 1, 20, 0, 0), 200, 100);  // slot 200
  trunk_usage_sample(str(), utc(2026, 3, 2, 1, 0, 0), 50, 0);      // slot 10
  decoded_bmp g = decode_bmp(s(trunk_usage_graph(str())));
  ASSERT_TRUE(g.ok);
  // The largest value shown (200) fills the 100 rows: 50 calls are 25 rows.
  EXPECT_EQ(g.columns[11].find_first_of("0", 1), 26u);
  // Slot 200 lies after today's latest slot: yesterday's 200 and 100 in
  // other colours than today's bars.
  EXPECT_EQ(g.columns[201].find_first_of("0", 1), std::string::npos);
  int yesterday_first = g.at(201, 80);
  int yesterday_second = g.at(201, 20);
  EXPECT_NE(yesterday_first, g.at(11, 20));
  EXPECT_NE(yesterday_second, yesterday_first);
  EXPECT_EQ(g.at(201, 51), yesterday_first);
  EXPECT_EQ(g.at(201, 50), yesterday_second);
  // An unknown trunk draws an empty graph of the same size.
  decoded_bmp empty = decode_bmp(s(trunk_usage_graph(str("none"))));
  ASSERT_TRUE(empty.ok);
  EXPECT_EQ(empty.width, 241);
  EXPECT_EQ(empty.columns[11].find_first_of("0", 1), 1u);
}

TEST(CpuLoad, BusyShareBetweenTwoReadings) {
  const char* before = "cpu  100 0 100 700 100 0 0 0 0 0\ncpu0 1 2 3 4\n";
  struct {
    const char* after;
    int percent;
  } cases[] = {
      // 200 busy of 1000: 20 % (I/O wait counts as idle).
      {"cpu  200 0 200 1400 200 0 0 0 0 0\n", 20},
      {"cpu  600 0 600 700 100 0 0 0 0 0\n", 100},
      {"cpu  100 0 100 1700 100 0 0 0 0 0\n", 0},
      // irq, softirq and steal are busy.
      {"cpu  100 0 100 700 100 50 25 25 0 0\n", 100},
      // No time passed, counters went back, no cpu line.
      {"cpu  100 0 100 700 100 0 0 0 0 0\n", 0},
      {"cpu  10 0 10 70 10 0 0 0 0 0\n", 0},
      {"intr 1 2 3\n", 0},
      {"", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cpu_busy_percent(str(before), str(c.after)), c.percent)
        << c.after;
  // Older kernels give four fields.
  EXPECT_EQ(cpu_busy_percent(str("cpu  100 0 100 800\n"),
                             str("cpu  150 0 150 900\n")),
            50);
  // The first line that is the sum counts, not "cpu0".
  EXPECT_EQ(cpu_busy_percent(str("cpu0 1 1 1 1\ncpu  0 0 0 100\n"),
                             str("cpu0 9 9 9 9\ncpu  50 0 0 150\n")),
            50);
}

}  // namespace
