// Tar archives in memory: building a 50 MB archive of recordings and reading
// it back. The reader must not copy contents: the counter "allocated_delta"
// is the growth of the string storage during one reading.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "config/tar.h"
#include "foundation/str.h"

namespace {

constexpr int files = 500;
constexpr int file_size = 100 * 1024;  // 500 x 100 KiB = 50 MiB

str recording() {
  std::string bytes(file_size, '\0');
  for (int i = 0; i < file_size; i++)
    bytes[i] = static_cast<char>((i * 31) & 0xff);
  return str(bytes.data(), file_size);
}

void BM_tar_write_50mb(benchmark::State& state) {
  str content = recording();
  for (auto _ : state) {
    tar_writer w;
    for (int i = 0; i < files; i++)
      w.add_file(str::format("recordings/msg%d.wav", i), content);
    str a = w.finish();
    benchmark::DoNotOptimize(a.length());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(files) *
                          file_size);
}
BENCHMARK(BM_tar_write_50mb)->Unit(benchmark::kMillisecond);

void BM_tar_read_50mb(benchmark::State& state) {
  str content = recording();
  tar_writer w;
  for (int i = 0; i < files; i++)
    w.add_file(str::format("recordings/msg%d.wav", i), content);
  str archive = w.finish();
  uint64_t delta = 0;
  for (auto _ : state) {
    std::map<str, str> members;
    uint64_t before = str::allocated_size;
    tar_read_members(archive, members);
    delta = str::allocated_size - before;
    benchmark::DoNotOptimize(members.size());
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(archive.length()));
  state.counters["allocated_delta"] = static_cast<double>(delta);
}
BENCHMARK(BM_tar_read_50mb)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
