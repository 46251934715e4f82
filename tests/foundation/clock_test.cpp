#include "foundation/clock.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <climits>

#include "foundation/log.h"
#include "foundation/str.h"

namespace {

rtimestamp ns(int64_t v) { return rtimestamp(v); }

TEST(Rtimestamp, RoundingOfDifferences) {
  struct {
    int64_t a, b;
    int64_t seconds, ms;
  } cases[] = {
      {1500000000, 0, 2, 1500},           // 1.5 s: halves round up
      {1499900000, 0, 1, 1500},           // 1.4999 s
      {0, 1500000000, -1, -1499},         // -1.5 s: same formula, toward zero
      {0, 1700000000, -1, -1699},         // -1.7 s gives -1 too
      {500000, 0, 0, 1},                  // 0.5 ms
      {499900, 0, 0, 0},                  // 0.4999 ms
      {5000000000000, 0, 5000, 5000000},  // 5,000 s: no 32-bit overflow
  };
  for (auto& c : cases) {
    EXPECT_EQ(rtimestamp::seconds_between(ns(c.a), ns(c.b)), c.seconds)
        << c.a << " " << c.b;
    EXPECT_EQ(rtimestamp::ms_between(ns(c.a), ns(c.b)), c.ms)
        << c.a << " " << c.b;
  }
}

TEST(Rtimestamp, ConversionsAreSixtyFourBit) {
  EXPECT_EQ(rtimestamp::from_ms(INT_MAX).value, int64_t(INT_MAX) * 1000000);
  EXPECT_EQ(rtimestamp::from_s(-3).value, -3000000000LL);
  EXPECT_EQ(rtimestamp::from_s(INT_MAX).value, int64_t(INT_MAX) * 1000000000);
  rtimestamp t(100);
  t += rtimestamp::from_ms(1);
  EXPECT_EQ(t.value, 1000100);
  EXPECT_TRUE(t.clear().is_zero());
  EXPECT_LT(ns(-1), ns(0));  // ordered as signed numbers
}

TEST(Rtimestamp, InitSetsTickAndResolution) {
  rtimestamp::init();
  EXPECT_EQ(rtimestamp::ticks10.value, 10000000);
  EXPECT_EQ(rtimestamp::selected_clock, CLOCK_MONOTONIC);
  timespec res;
  clock_getres(CLOCK_MONOTONIC, &res);
  EXPECT_EQ(rtimestamp::cpu_offset_us, res.tv_nsec / 1000);
}

TEST(Rtimestamp, LogsThePrecisionAtLevel8) {
  log_reset_state();
  rtimestamp::init();
  log_up = true;
  set_log_level(7);
  log_clock_precision();
  EXPECT_EQ(log_entry_count(), 0);
  set_log_level(8);
  log_clock_precision();
  ASSERT_EQ(log_entry_count(), 1);
  std::string expect = "Scheduler precision is " +
                       std::to_string(rtimestamp::cpu_offset_us) + " us";
  EXPECT_EQ(std::string(log_entries.back().text.data(),
                        log_entries.back().text.length()),
            expect);
  EXPECT_EQ(log_entries.back().level, 8);
  log_reset_state();
}

TEST(Rtimestamp, NowIsMonotonicAndMatchesTheClock) {
  rtimestamp a = rtimestamp::now();
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  rtimestamp b;
  b.set_now();
  int64_t mid = int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  EXPECT_LE(a.value, mid);
  EXPECT_LE(mid, b.value);
  EXPECT_FALSE(b.is_zero());
}

TEST(TimeMs, Arithmetic) {
  time_ms t(1000);
  time_ms_add_seconds(t, 86400);
  EXPECT_EQ(t.value, 86401000u);
  time_ms_add_seconds(t, -86400);
  EXPECT_EQ(t.value, 1000u);

  time_ms a(12005), b(10000);
  EXPECT_EQ(time_ms_to_seconds(a), 12u);
  EXPECT_EQ(time_ms_millisecond(a), 5u);
  EXPECT_EQ(time_ms_seconds_between(a, b), 2u);  // 2.005 s truncates
  EXPECT_EQ(time_ms_compare(a, b), 2005);
  EXPECT_EQ(time_ms_compare(b, a), -2005);
  // Only the low 32 bits take part: a difference across a 2^32 boundary
  // still comes out right.
  EXPECT_EQ(time_ms_compare(time_ms(0x100000005ULL), time_ms(0xFFFFFFFEULL)),
            7);
  EXPECT_TRUE(a > b);
  EXPECT_FALSE(b > a);
  EXPECT_TRUE(time_ms().is_zero());
}

TEST(TimeMs, NowFollowsTheWallClock) {
  timeval before, after;
  gettimeofday(&before, nullptr);
  time_ms t;
  time_ms_now(t);
  gettimeofday(&after, nullptr);
  uint64_t lo = uint64_t(before.tv_sec) * 1000 + before.tv_usec / 1000;
  uint64_t hi = uint64_t(after.tv_sec) * 1000 + after.tv_usec / 1000;
  EXPECT_GE(t.value, lo);
  EXPECT_LE(t.value, hi);
  // time() reads the coarse clock, which may trail the precise one by a
  // tick: right after a second begins it can still give the one before.
  EXPECT_GE(uint64_t(now_seconds()) + 1, lo / 1000);
  EXPECT_LE(uint64_t(now_seconds()), uint64_t(after.tv_sec) + 1);
}

std::string text(const str& s) { return std::string(s.data(), s.length()); }

TEST(TimeMs, TextFormCountsMilliseconds) {
  // Both ways: the fraction is a count of milliseconds, not a decimal one.
  struct {
    uint64_t ms;
    const char* text;
  } both[] = {{12005, "12.5"},  {12050, "12.50"},
              {999, "0.999"},   {12000, "12.0"},
              {0, "0.0"},       {1767225600123ULL, "1767225600.123"},
              {12500, "12.500"}};
  for (auto& c : both) {
    EXPECT_EQ(text(time_ms_to_text(time_ms(c.ms))), c.text) << c.ms;
    EXPECT_EQ(time_ms_from_text(str(c.text)).value, c.ms) << c.text;
  }
  // Read only.
  struct {
    const char* text;
    uint64_t ms;
  } read[] = {{"", 0},
              {"7", 7000},
              {"12.050", 12050},
              {".5", 5000},
              {"12..5", 12005},
              {"x.5", 5},
              {"4294967295.999", 4294967295999ULL}};
  for (auto& c : read)
    EXPECT_EQ(time_ms_from_text(str(c.text)).value, c.ms) << c.text;

  time_ms t(1);
  EXPECT_EQ(time_ms_from_text(t, str("3.25")), 3025u);
  EXPECT_EQ(t.value, 3025u);
}

}  // namespace
