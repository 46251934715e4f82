#include "foundation/clock.h"

#include <sys/time.h>

#include "foundation/str.h"

rtimestamp rtimestamp::ticks10;
int rtimestamp::cpu_offset_us = 0;
clockid_t rtimestamp::selected_clock = CLOCK_MONOTONIC;
std::atomic<int64_t> rtimestamp::test_offset{0};

void rtimestamp::init() {
  timespec res;
  if (clock_getres(selected_clock, &res) != 0) {
    selected_clock = CLOCK_REALTIME;
    clock_getres(selected_clock, &res);
  }
  ticks10 = from_ms(10);
  cpu_offset_us = int(res.tv_nsec / 1000);
}

time_t now_seconds() { return time(nullptr); }

time_ms now_milliseconds() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  return time_ms(uint64_t(int64_t(tv.tv_sec) * 1000 + tv.tv_usec / 1000));
}

time_ms time_ms_now() { return now_milliseconds(); }

time_ms& time_ms_now(time_ms& t) {
  t = now_milliseconds();
  return t;
}

uint64_t time_ms_to_seconds(time_ms t) { return t.value / 1000; }

unsigned time_ms_millisecond(time_ms t) { return unsigned(t.value % 1000); }

uint64_t time_ms_seconds_between(time_ms a, time_ms b) {
  return (a.value - b.value) / 1000;
}

int32_t time_ms_compare(time_ms a, time_ms b) {
  return int32_t(uint32_t(a.value) - uint32_t(b.value));
}

time_ms& time_ms_add_seconds(time_ms& t, int s) {
  // The product is formed in 32 bits (wrapping, not undefined) and then
  // sign-extended.
  int32_t ms = int32_t(uint32_t(s) * 1000u);
  t.value += uint64_t(int64_t(ms));
  return t;
}

str time_ms_to_text(time_ms t) {
  str out(unsigned(t.value / 1000), 0);
  out += '.';
  out += str(unsigned(t.value % 1000), 0);
  return out;
}

uint64_t time_ms_from_text(time_ms& t, const str& text) {
  uint64_t seconds = text.field(0, '.').to_unsigned();
  uint64_t ms = text.field(1, '.').to_unsigned();
  t.value = seconds * 1000 + ms;
  return t.value;
}

time_ms time_ms_from_text(const str& text) {
  time_ms t;
  time_ms_from_text(t, text);
  return t;
}
