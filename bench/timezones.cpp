// Local time conversions on the built-in zone table: zone_local_time on a year
// whose day table is built, zone_make_time, and the date texts per message.
#include <benchmark/benchmark.h>

#include "foundation/date_text.h"
#include "foundation/timezone.h"
#include "web/embedded_files.h"

namespace {

void load() {
  static bool done = false;
  if (done) return;
  done = true;
  embedded_files_register_all();
  timezones_load(web_file(str("timezones.xml")));
}

void BM_zone_local_time_cached_year(benchmark::State& state) {
  load();
  const str name("Europe/Berlin");
  unsigned int t = 1767225600;  // 2026
  int offset, year, weekday, month, day, hour, minute, second;
  zone_local_time(t, name, offset, year, weekday, month, day, hour, minute,
                  second);
  for (auto _ : state) {
    zone_local_time(t, name, offset, year, weekday, month, day, hour, minute,
                    second);
    benchmark::DoNotOptimize(hour);
    t = 1767225600 + (t + 3607) % 31536000;
  }
}
BENCHMARK(BM_zone_local_time_cached_year);

void BM_zone_make_time(benchmark::State& state) {
  load();
  const str name("America/New_York");
  int d = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        zone_make_time(name, 2026, 1 + d % 12, 1 + d % 28, d % 24, 30, 0));
    ++d;
  }
}
BENCHMARK(BM_zone_make_time);

void BM_http_date(benchmark::State& state) {
  load();
  unsigned int t = 1767225600;
  for (auto _ : state) {
    benchmark::DoNotOptimize(http_date(t));
    t += 61;
  }
}
BENCHMARK(BM_http_date);

void BM_zone_time_text(benchmark::State& state) {
  load();
  const str name("Australia/Sydney");
  unsigned int t = 1767225600;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zone_time_text(t, name));
    t += 61;
  }
}
BENCHMARK(BM_zone_time_text);

}  // namespace

BENCHMARK_MAIN();
