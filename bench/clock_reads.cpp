// rtimestamp::now is read for every timer operation and media packet.
#include <benchmark/benchmark.h>

#include "foundation/clock.h"

namespace {

void BM_rtimestamp_now(benchmark::State& state) {
  rtimestamp::init();
  for (auto _ : state) benchmark::DoNotOptimize(rtimestamp::now());
}
BENCHMARK(BM_rtimestamp_now)->Threads(1)->Threads(8)->UseRealTime();

void BM_time_ms_now(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(time_ms_now());
}
BENCHMARK(BM_time_ms_now);

}  // namespace

BENCHMARK_MAIN();
