// Clocks: rtimestamp, a point on the steady clock in nanoseconds (timers,
// durations, media clocks), and time_ms, wall-clock milliseconds since the
// Unix epoch (call times in table columns, log entries, dates).
#pragma once

#include <atomic>
#include <compare>
#include <cstdint>
#include <ctime>

class str;

// Nanoseconds of the selected clock (CLOCK_MONOTONIC, or CLOCK_REALTIME
// where the monotonic clock is missing). The origin is arbitrary: a value
// only means something within one run. 0 means "not set". Also used as a
// duration (the difference of two points).
class rtimestamp {
 public:
  int64_t value = 0;

  rtimestamp() = default;
  explicit constexpr rtimestamp(int64_t ns) : value(ns) {}

  // One media tick, 10 ms; zero until init has run.
  static rtimestamp ticks10;
  // Resolution of the selected clock in microseconds (the nanosecond part of
  // clock_getres divided by 1000); zero until init has run.
  static int cpu_offset_us;

  // Chooses the clock once at start-up, before any worker thread runs: keeps
  // the monotonic clock when clock_getres accepts it, else the real-time
  // clock. Sets ticks10 and cpu_offset_us.
  static void init();

  // Reads the selected clock, plus the offset advance_for_test added. One
  // clock_gettime, no lock, no allocation; works before init.
  static rtimestamp now() {
    timespec ts;
    clock_gettime(selected_clock, &ts);
    return rtimestamp(int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec +
                      test_offset.load(std::memory_order_relaxed));
  }

  // Moves the clock that now() reads forward by ms, so that a test sees
  // timers and ages pass without waiting for them. The caller wakes the
  // threads whose waits should end (timeout_queue::trigger_wakeup). Never
  // called by the system itself.
  static void advance_for_test(int ms) {
    test_offset.fetch_add(int64_t(ms) * 1000000, std::memory_order_relaxed);
  }

  rtimestamp& clear() {
    value = 0;
    return *this;
  }
  bool is_zero() const { return value == 0; }
  rtimestamp& set_now() {
    *this = now();
    return *this;
  }

  rtimestamp& operator+=(rtimestamp d) {
    value += d.value;
    return *this;
  }
  rtimestamp operator-(rtimestamp o) const {
    return rtimestamp(value - o.value);
  }
  auto operator<=>(const rtimestamp&) const = default;

  static rtimestamp from_ms(int ms) {
    return rtimestamp(int64_t(ms) * 1000000);
  }
  static rtimestamp from_s(int s) {
    return rtimestamp(int64_t(s) * 1000000000);
  }
  // Rounded to the nearest unit: half a unit is added and the sum divided
  // with truncation toward zero (so -1.5 s gives -1, 1.5 s gives 2).
  static int64_t to_s(rtimestamp d) {
    return (d.value + 500000000) / 1000000000;
  }
  static int64_t to_ms(rtimestamp d) { return (d.value + 500000) / 1000000; }
  // to_s / to_ms of a - b.
  static int64_t seconds_between(rtimestamp a, rtimestamp b) {
    return to_s(a - b);
  }
  static int64_t ms_between(rtimestamp a, rtimestamp b) { return to_ms(a - b); }

  // The 8 bytes of the value, least significant first, as 16 lower-case
  // hexadecimal digits; from_hex reads that form back (any other text gives
  // 0); trace logs "tick: %s" at category 0, level 5. Defined with the
  // hexadecimal encodings.
  str to_hex() const;
  static rtimestamp from_hex(const str& text);
  void trace() const;

  // The clock that now() reads; changed only by init.
  static clockid_t selected_clock;
  // Nanoseconds that advance_for_test added; 0 outside tests.
  static std::atomic<int64_t> test_offset;
};

// Wall-clock milliseconds since 1970-01-01 00:00:00 UTC; 0 means "not set".
// Text form: whole seconds, ".", then the milliseconds within the second
// without leading zeros, so "12.5" is 12 s and 5 ms (12,005), not 12.5 s.
struct time_ms {
  uint64_t value = 0;

  time_ms() = default;
  explicit constexpr time_ms(uint64_t ms) : value(ms) {}

  bool is_zero() const { return value == 0; }
  bool operator>(time_ms o) const { return value > o.value; }
  bool operator==(const time_ms&) const = default;
};

// time(NULL): the wall clock in whole seconds.
time_t now_seconds();
// The wall clock: gettimeofday seconds * 1000 plus microseconds / 1000.
time_ms now_milliseconds();

// The current wall-clock time (now_milliseconds); the second form also
// stores it in t.
time_ms time_ms_now();
time_ms& time_ms_now(time_ms& t);
// Whole seconds (value / 1000); callers take the low 32 bits as Unix time.
uint64_t time_ms_to_seconds(time_ms t);
// Milliseconds within the second (value % 1000).
unsigned time_ms_millisecond(time_ms t);
// (a - b) / 1000 on the unsigned difference; pass the later time first.
uint64_t time_ms_seconds_between(time_ms a, time_ms b);
// Low 32 bits of a minus low 32 bits of b as a signed number: the difference
// in ms, valid within about 24.8 days either way.
int32_t time_ms_compare(time_ms a, time_ms b);
// Adds s seconds (s * 1000 formed in 32 bits, so |s| <= 2,147,483).
time_ms& time_ms_add_seconds(time_ms& t, int s);
// The text form ("12.5" for 12,005 ms, "0.0" for 0).
str time_ms_to_text(time_ms t);
// Reads the text form: fields 0 and 1 split at "." (runs of "." count as
// one, leading ones skipped), each read as unsigned (missing or non-numeric
// reads 0). Never fails. The second form also stores the value in t.
time_ms time_ms_from_text(const str& text);
uint64_t time_ms_from_text(time_ms& t, const str& text);
