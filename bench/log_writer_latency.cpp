// Latency of log_write while the writer thread appends and flushes every
// entry to a file under log_mutex, at about 10,000 entries a second.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "config/settings.h"
#include "foundation/log.h"
#include "foundation/log_writer.h"

namespace {

void BM_log_write_while_writer_flushes(benchmark::State& state) {
  char tmpl[] = "/tmp/bench_log_writer_XXXXXX";
  if (!mkdtemp(tmpl)) {
    state.SkipWithError("mkdtemp");
    return;
  }
  single_thread_mode = false;
  settings_assign_defaults();
  log_reset_state();
  log_up = true;
  set_log_level(9);
  set_log_length(100);
  set_log_filename(str((std::string(tmpl) + "/pbx-$.txt").c_str()));
  // Never returns: the thread stays blocked on log_sema after the run.
  static std::thread writer(log_writer_thread,
                            [] { return get_setting(3).to_int(); });
  writer.detach();

  std::vector<double> latencies;
  str texts[2] = {
      str("INVITE sip:201@pbx.example.com SIP/2.0 from 192.0.2.10:5060"),
      str("SIP/2.0 180 Ringing to 192.0.2.10:5060")};
  int i = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    log_write(1, 5, texts[i & 1], str::null);  // alternate: no folding
    auto end = std::chrono::steady_clock::now();
    latencies.push_back(
        std::chrono::duration<double, std::micro>(end - start).count());
    ++i;
    // About 10,000 entries a second.
    std::this_thread::sleep_until(start + std::chrono::microseconds(100));
  }
  std::sort(latencies.begin(), latencies.end());
  if (!latencies.empty()) {
    state.counters["p50_us"] = latencies[latencies.size() / 2];
    state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
    state.counters["max_us"] = latencies.back();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  set_log_filename(str::null);
  log_close();
  std::string cmd = std::string("rm -rf '") + tmpl + "'";
  if (system(cmd.c_str()) != 0) state.SkipWithError("cleanup");
}
BENCHMARK(BM_log_write_while_writer_flushes)->Iterations(20000)->UseRealTime();

}  // namespace

// The writer thread never ends: leave without the exit handlers, so that
// nothing it uses is destroyed under it.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::fflush(nullptr);
  std::_Exit(0);
}
