// Bus side of an incoming call: the prompt-path rule over a loaded calls
// table.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bus/playback_messages.h"
#include "config/schema.h"
#include "config/settings.h"

namespace {

// A temporary working directory holding the schema's tables.
struct work_dir {
  std::string path, old;
  work_dir() {
    char t[] = "/tmp/bench_incoming_XXXXXX";
    path = mkdtemp(t);
    char buf[4096];
    old = getcwd(buf, sizeof buf);
    if (chdir(path.c_str()) != 0) std::abort();
    config_tables_setup();
    settings_assign_defaults();
  }
  ~work_dir() {
    config_tables_clear();
    if (chdir(old.c_str()) != 0) std::abort();
    std::system(("rm -rf " + path).c_str());
  }
};

constexpr int domain_rows = 100;
constexpr int call_rows = 500;

str leg_key(int i) {
  return str("a84b4c76e66710-") + str(i, 0) + str("@192.0.2.4#") +
         str(1000 + i, 0);
}

// 100 domains with tone languages, 500 calls spread over them, every
// second one with its own language.
void fill_tables() {
  for (int d = 0; d < domain_rows; ++d) {
    int row = domains.new_row(false);
    domains.set(row, col_name, str("d") + str(d, 0) + str(".example"), false,
                false);
    domains.set(row, col_lang_tones, d % 2 ? str("us") : str("de"), false,
                false);
  }
  for (int i = 0; i < call_rows; ++i) {
    int row = calls.new_row(false);
    calls.set(row, col_id, leg_key(i), false, false);
    calls.set(row, col_domain, str(1 + i % domain_rows, 0), false, false);
    if (i % 2) calls.set(row, col_lang, str("fr"), false, false);
  }
}

// The row language as call control's rule begins.
str row_language(int row) {
  str lang = calls.get(row, col_lang);
  return lang.empty() ? str("en") : lang;
}

void BM_audio_file_path_five_words(benchmark::State& state) {
  work_dir w;
  fill_tables();
  call_language_lookup saved = audio_call_language;
  audio_call_language = row_language;
  str list(
      "$a/bi_greeting.wav $t/ringback.wav $a/bi_0.wav $m/dingdong.wav "
      "recordings/name41.wav");
  std::vector<str> keys;
  for (int k = 0; k < call_rows; ++k) keys.push_back(leg_key(k));
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(audio_file_path(keys[i], list));
    i = (i + 37) % call_rows;
  }
  audio_call_language = saved;
}
BENCHMARK(BM_audio_file_path_five_words);

}  // namespace

BENCHMARK_MAIN();
