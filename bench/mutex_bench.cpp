// The system's mutex under contention: threads taking one lock for a short
// hold (about the length of a string ring update) with a little work
// outside it; the wait for a lock that another thread holds for about a
// microsecond at a time (the wake-up a sleeping waiter pays); and an
// uncontended lock of each thread's own.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/mutex.h"

namespace {

void threads_on(const benchmark::State&) { single_thread_mode = false; }

mutex shared_lock;
long shared_counter = 0;

// A few dozen instructions of work that the compiler cannot drop.
inline void work(int rounds) {
  unsigned x = 1;
  for (int i = 0; i < rounds; i++) {
    x = x * 1664525u + 1013904223u;
    benchmark::DoNotOptimize(x);
  }
}

void BM_shared_lock_short_hold(benchmark::State& state) {
  const int outside = int(state.range(0));
  for (auto _ : state) {
    shared_lock.lock();
    shared_counter++;
    work(10);
    shared_lock.unlock();
    work(outside);
  }
}
BENCHMARK(BM_shared_lock_short_hold)
    ->Setup(threads_on)
    ->Arg(20)
    ->Arg(200)
    ->ThreadRange(1, 8)
    ->UseRealTime();

// One other thread takes the lock for about 1 us and leaves it for about
// 3 us; the measured thread takes it and gives it back at once. Time per
// acquisition, so the cost of sleeping and being woken shows.
void BM_wait_for_short_hold(benchmark::State& state) {
  single_thread_mode = false;
  static mutex lock;
  std::atomic<bool> stop{false};
  std::thread holder([&] {
    using clock = std::chrono::steady_clock;
    while (!stop.load(std::memory_order_relaxed)) {
      lock.lock();
      auto until = clock::now() + std::chrono::nanoseconds(1000);
      while (clock::now() < until) {
      }
      lock.unlock();
      until = clock::now() + std::chrono::nanoseconds(3000);
      while (clock::now() < until) {
      }
    }
  });
  for (auto _ : state) {
    lock.lock();
    lock.unlock();
    work(400);
  }
  stop = true;
  holder.join();
}
BENCHMARK(BM_wait_for_short_hold)->UseRealTime();

void BM_own_lock(benchmark::State& state) {
  mutex own;
  for (auto _ : state) {
    own.lock();
    benchmark::DoNotOptimize(own.depth);
    own.unlock();
  }
}
BENCHMARK(BM_own_lock)->Setup(threads_on)->ThreadRange(1, 8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
