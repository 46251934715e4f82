// The block allocator: operator new/delete against the C library's malloc
// for 16..256-byte objects, the linear size-class search, and the cost of
// compression when a 1 KB text cut into 40 pieces is dropped.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "foundation/mutex.h"
#include "foundation/str.h"
#include "foundation/str_storage.h"

namespace {

void threads_on(const benchmark::State&) { single_thread_mode = false; }

// Keeps 64 objects alive and replaces one per iteration, like map nodes.
void BM_operator_new_delete(benchmark::State& state) {
  const size_t size = size_t(state.range(0));
  void* live[64] = {};
  unsigned i = 0;
  for (auto _ : state) {
    unsigned slot = i++ & 63;
    operator delete(live[slot]);
    live[slot] = operator new(size);
    benchmark::DoNotOptimize(live[slot]);
  }
  for (void* p : live) operator delete(p);
}
BENCHMARK(BM_operator_new_delete)
    ->Setup(threads_on)
    ->RangeMultiplier(4)
    ->Range(16, 256)
    ->UseRealTime();
BENCHMARK(BM_operator_new_delete)
    ->Setup(threads_on)
    ->Arg(64)
    ->ThreadRange(2, 8)
    ->UseRealTime();

void BM_malloc_free(benchmark::State& state) {
  const size_t size = size_t(state.range(0));
  void* live[64] = {};
  unsigned i = 0;
  for (auto _ : state) {
    unsigned slot = i++ & 63;
    free(live[slot]);
    live[slot] = malloc(size);
    benchmark::DoNotOptimize(live[slot]);
  }
  for (void* p : live) free(p);
}
BENCHMARK(BM_malloc_free)->RangeMultiplier(4)->Range(16, 256)->UseRealTime();
BENCHMARK(BM_malloc_free)->Arg(64)->ThreadRange(2, 8)->UseRealTime();

void BM_size_class_of(benchmark::State& state) {
  int n = int(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(size_class_of(n));
  }
}
BENCHMARK(BM_size_class_of)->Arg(16)->Arg(256)->Arg(4000)->Arg(67108780);

// Cut a 1 KB text into 40 pieces and drop the original: each departure
// walks the ring; the last ones move the pieces to a smaller block. Runs on
// one thread with the switch on, the only state in which rings move.
void BM_compress_after_cut(benchmark::State& state) {
  single_thread_mode = true;
  str text('x', 1024);
  std::vector<str> pieces(40);
  for (auto _ : state) {
    str original = text + str::null;  // a private 1 KB block
    for (int i = 0; i < 40; i++) pieces[i] = original.substr(i * 25, 20);
    original.cleanup();
    for (auto& p : pieces) p.cleanup();
  }
  state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_compress_after_cut);

// The same with a smaller spread, so the ring moves when the original goes.
void BM_compress_moves_ring(benchmark::State& state) {
  single_thread_mode = true;
  str text('x', 1024);
  std::vector<str> pieces(16);
  for (auto _ : state) {
    str original = text + str::null;
    for (int i = 0; i < 16; i++) pieces[i] = original.substr(i * 10, 20);
    original.cleanup();
    benchmark::DoNotOptimize(pieces[0].block);
    for (auto& p : pieces) p.cleanup();
  }
}
BENCHMARK(BM_compress_moves_ring);

// Once threads run, rings do not move: the 1 KB block shrinks in place when
// the pieces left all end low enough (here they lie in the first 180 bytes).
void BM_shrink_in_place_after_cut(benchmark::State& state) {
  single_thread_mode = false;
  str text('x', 1024);
  std::vector<str> pieces(16);
  for (auto _ : state) {
    str original = text + str::null;
    for (int i = 0; i < 16; i++) pieces[i] = original.substr(i * 10, 20);
    original.cleanup();
    benchmark::DoNotOptimize(pieces[0].block);
    for (auto& p : pieces) p.cleanup();
  }
}
BENCHMARK(BM_shrink_in_place_after_cut);

}  // namespace

BENCHMARK_MAIN();
