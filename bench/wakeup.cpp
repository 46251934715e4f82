// The wake-up list and the flag clock: scheduling, cancelling and the pass
// over a list of 10,000 entries; the rebuild from 10,000 extensions in 20
// zones; the clock pass over 1,000 flags in mode "clock" (it runs four
// times a minute on the application event thread). No call is placed: the
// placers of the caller service are left at their defaults.
#include "features/wakeup.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench_tables.h"
#include "config/schema.h"
#include "config/settings.h"
#include "features/service_flags.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "foundation/timezone.h"

namespace {

struct work_fixture : bench_tables {
  work_fixture() : bench_tables("wakeup") {
    timezones_load(str());
    domain = domains.new_row(false);
    domains.set(domain, col_name, str("d1.example"), false, false);
  }
  ~work_fixture() { wakeup_load(); }
  int account(const str& type, int id) {
    int u = users.new_row(false);
    users.set(u, col_type, type, false, false);
    users.set(u, col_domain, str(domain, 1), false, false);
    users.set(u, col_id, str(id, 1), false, false);
    return u;
  }
};

constexpr int entries = 10000;

void fill_list(work_fixture&) {
  wakeup_load();
  for (int i = 0; i < entries; ++i)
    wakeup_schedule(time_ms(uint64_t(1000 + i * 7 % entries)), i + 1,
                    i % 2 ? c_purpose_wakeup : c_purpose_callback, str(),
                    str());
}

void BM_wakeup_schedule_10000(benchmark::State& state) {
  work_fixture f;
  ctrl_run_mutex.lock();
  fill_list(f);
  int i = 0;
  for (auto _ : state) {
    wakeup_schedule(time_ms(uint64_t(5000 + i)), 20000 + i, c_purpose_wakeup,
                    str(), str());
    state.PauseTiming();
    wakeup_cancel(20000 + i, c_purpose_wakeup);
    ++i;
    state.ResumeTiming();
  }
  ctrl_run_mutex.unlock();
}
BENCHMARK(BM_wakeup_schedule_10000);

// The cancelled entry sits in the middle of the time order.
void BM_wakeup_cancel_10000(benchmark::State& state) {
  work_fixture f;
  ctrl_run_mutex.lock();
  fill_list(f);
  for (auto _ : state) {
    state.PauseTiming();
    wakeup_schedule(time_ms(uint64_t(1000 + entries / 2)), 30000,
                    c_purpose_wakeup, str(), str());
    state.ResumeTiming();
    wakeup_cancel(30000, c_purpose_wakeup);
  }
  ctrl_run_mutex.unlock();
}
BENCHMARK(BM_wakeup_cancel_10000);

// The pass when nothing is due yet: the first entry only is looked at.
void BM_wakeup_run_nothing_due_10000(benchmark::State& state) {
  work_fixture f;
  ctrl_run_mutex.lock();
  fill_list(f);
  for (auto _ : state) wakeup_run_at(time_ms(uint64_t(10)));
  ctrl_run_mutex.unlock();
}
BENCHMARK(BM_wakeup_run_nothing_due_10000);

// The pass that takes a due entry of another purpose (dropped, no call).
void BM_wakeup_run_due_10000(benchmark::State& state) {
  work_fixture f;
  ctrl_run_mutex.lock();
  fill_list(f);
  for (auto _ : state) {
    state.PauseTiming();
    wakeup_schedule(time_ms(uint64_t(1)), 40000, str("other"), str(), str());
    state.ResumeTiming();
    wakeup_run_at(time_ms(uint64_t(1)));
  }
  ctrl_run_mutex.unlock();
}
BENCHMARK(BM_wakeup_run_due_10000);

void BM_wakeup_load_10000_in_20_zones(benchmark::State& state) {
  work_fixture f;
  std::vector<str> zones;
  for (const auto& z : zone_map) {
    zones.push_back(z.first);
    if (zones.size() == 20) break;
  }
  for (int i = 0; i < entries; ++i) {
    int e = extensions.new_row(false);
    extensions.set(e, col_wakeup, str("6:30"), false, false);
    extensions.set(e, col_tz, zones[size_t(i) % zones.size()], false, false);
    f.account(t_extensions, e);
  }
  ctrl_run_mutex.lock();
  for (auto _ : state) wakeup_load();
  state.counters["entries"] = wakeup_pending();
  ctrl_run_mutex.unlock();
}
BENCHMARK(BM_wakeup_load_10000_in_20_zones)->Unit(benchmark::kMillisecond);

void BM_clock_refresh_1000_flags(benchmark::State& state) {
  work_fixture f;
  for (int i = 0; i < 1000; ++i) {
    int r = srvflags.new_row(false);
    srvflags.set(r, col_mode, str("clock"), false, false);
    srvflags.set(r, col_mon, str("8:00-12:00 13:00-17:00"), false, false);
    srvflags.set(r, col_state, str("false"), false, false);
    f.account(t_srvflags, r);
  }
  ctrl_run_mutex.lock();
  service_flag_clock_refresh();  // the first pass writes last
  for (auto _ : state) benchmark::DoNotOptimize(service_flag_clock_refresh());
  ctrl_run_mutex.unlock();
}
BENCHMARK(BM_clock_refresh_1000_flags)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
