// Configuration backup of 10,000 rows and 50 MB of recordings without a size
// limit, and the import of a 10,000-row configuration document. Runs in a
// temporary working directory. Counters: "archive_mb" (the backup's size),
// "allocated_mb" (growth of the string storage during the run; the
// allocator never gives blocks back, so this bounds the backup's own peak)
// and "max_rss_mb" (the process's peak resident size so far).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "config/config_backup.h"
#include "config/config_import.h"
#include "config/schema.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "foundation/files.h"
#include "foundation/str.h"

namespace {

constexpr int accounts = 5000;  // one users and one extensions row each
constexpr int recordings = 500;
constexpr int recording_size = 100 * 1024;

std::string work;

void make_configuration() {
  char tmpl[] = "/tmp/deravud_bench_backup_XXXXXX";
  if (!mkdtemp(tmpl) || chdir(tmpl) != 0) std::abort();
  work = tmpl;
  settings_assign_defaults();
  set_setting_raw(118, str("0"));
  config_tables_setup();
  for (int i = 1; i <= accounts; i++) {
    str n(i, 1);
    users.set(i, col_type, str("extensions"), false, false);
    users.set(i, col_domain, str("1"), false, false);
    users.set(i, col_id, n, true, false);
    extensions.set(i, col_first_name, str::format("First %d", i), false, false);
    extensions.set(i, col_display_name, str::format("Display & <%d>", i), false,
                   false);
    extensions.set(i, col_password, str("secret"), true, false);
  }
  users.write_counter();
  extensions.write_counter();
  std::string bytes(recording_size, '\0');
  for (int i = 0; i < recording_size; i++)
    bytes[i] = static_cast<char>((i * 31) & 0xff);
  str content(bytes.data(), recording_size);
  for (int i = 1; i <= recordings; i++)
    write_file(content, str::format("recordings/msg%d.wav", i));
}

double max_rss_mb() {
  rusage r;
  getrusage(RUSAGE_SELF, &r);
  return r.ru_maxrss / 1024.0;
}

void BM_config_backup_10k_rows_50mb(benchmark::State& state) {
  uint64_t before = str::allocated_size;
  int64_t size = 0;
  for (auto _ : state) {
    str archive = config_backup();
    size = archive.length();
    benchmark::DoNotOptimize(size);
  }
  state.counters["archive_mb"] = size / 1048576.0;
  state.counters["allocated_mb"] = (str::allocated_size - before) / 1048576.0;
  state.counters["max_rss_mb"] = max_rss_mb();
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_config_backup_10k_rows_50mb)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_config_apply_10k_rows(benchmark::State& state) {
  str doc = export_configuration();
  for (auto _ : state)
    config_load_response(str::null, str::null, str::null, 200, doc, str::null);
  state.counters["document_mb"] = doc.length() / 1048576.0;
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(doc.length()));
}
BENCHMARK(BM_config_apply_10k_rows)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  make_configuration();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (chdir("/") == 0) std::system(("rm -rf '" + work + "'").c_str());
  return 0;
}
