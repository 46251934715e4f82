// Settings: reads under settings_mutex from several threads, the codec list
// that is normalised on every read, and the whole-file save that every
// SetSetting of a configuration import pays.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>

#include "config/settings.h"
#include "config/settings_file.h"

namespace {

struct settings_setup {
  settings_setup() {
    single_thread_mode = false;
    settings_assign_defaults();
  }
};

void BM_get_setting(benchmark::State& state) {
  static settings_setup setup;
  for (auto _ : state) benchmark::DoNotOptimize(get_setting(58));
}
BENCHMARK(BM_get_setting)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->Threads(8)
    ->UseRealTime();

void BM_get_setting_codec_list(benchmark::State& state) {
  static settings_setup setup;
  for (auto _ : state) benchmark::DoNotOptimize(get_setting(114));
}
BENCHMARK(BM_get_setting_codec_list)->Threads(1)->Threads(4)->UseRealTime();

void BM_save_settings(benchmark::State& state) {
  static settings_setup setup;
  char tmpl[] = "/tmp/bench_settings_XXXXXX";
  if (!mkdtemp(tmpl)) {
    state.SkipWithError("mkdtemp");
    return;
  }
  str saved = settings_file_name;
  settings_file_name = str((std::string(tmpl) + "/pbx.xml").c_str());
  for (auto _ : state) benchmark::DoNotOptimize(save_settings());
  settings_file_name = saved;
  std::string cmd = std::string("rm -rf '") + tmpl + "'";
  if (system(cmd.c_str()) != 0) state.SkipWithError("cleanup");
}
BENCHMARK(BM_save_settings)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
