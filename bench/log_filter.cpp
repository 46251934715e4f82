// The log filter and log_write: the cost of a disabled log_enabled (paid by
// every call site, must allocate nothing), of an enabled log_write, and the
// latency of log_write while a writer drains the pending list to a file,
// flushing per entry under log_mutex.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/log_writer.h"
#include "foundation/str_storage.h"

namespace {

// Blocks taken from the string storage, and bytes in use from the C library.
struct allocation_mark {
  uint64_t allocated;
  int64_t taken = 0;
  size_t heap;
  allocation_mark() {
    allocator_snapshot s = allocator_state();
    allocated = s.allocated_size;
    for (int k = 0; k < str_class_count; ++k) taken += s.taken[k];
    heap = mallinfo2().uordblks;
  }
};

void log_enabled_disabled(benchmark::State& state) {
  log_reset_state();
  log_up = true;
  set_log_level(5);
  set_log_category(1, false);
  volatile int category = 1, level = 3;
  int hits = 0;
  for (auto _ : state) hits += log_enabled(category, level);
  benchmark::DoNotOptimize(hits);
  // A disabled message must not allocate: 10^6 more calls move no counter.
  allocation_mark before;
  for (int i = 0; i < 1000000; ++i) hits += log_enabled(category, level);
  allocation_mark after;
  benchmark::DoNotOptimize(hits);
  state.counters["allocated_delta"] =
      double(after.allocated - before.allocated);
  state.counters["blocks_delta"] = double(after.taken - before.taken);
  state.counters["heap_delta"] = double(after.heap) - double(before.heap);
  if (after.allocated != before.allocated || after.taken != before.taken ||
      after.heap != before.heap)
    state.SkipWithError("log_enabled allocated");
  log_reset_state();
}
BENCHMARK(log_enabled_disabled);

void log_enabled_level_too_high(benchmark::State& state) {
  log_reset_state();
  log_up = true;
  set_log_level(5);
  volatile int category = 0, level = 9;
  int hits = 0;
  for (auto _ : state) hits += log_enabled(category, level);
  benchmark::DoNotOptimize(hits);
  log_reset_state();
}
BENCHMARK(log_enabled_level_too_high);

// The writer's loop around the real drain step (which writes each entry to
// the log file and flushes, under log_mutex), with a way to stop it.
struct drain_thread {
  std::atomic<bool> stop{false};
  std::thread th;
  char dir[64] = "/tmp/log_bench.XXXXXX";
  drain_thread() {
    mkdtemp(dir);
    set_log_filename(str((std::string(dir) + "/pbx-$.txt").c_str()));
    th = std::thread([this] {
      log_mutex.lock();
      while (!stop) {
        log_mutex.unlock();
        log_sema.wait(50);
        log_mutex.lock();
        log_writer_drain(0);
      }
      log_mutex.unlock();
    });
  }
  ~drain_thread() {
    stop = true;
    log_sema.signal();
    th.join();
    log_close();
    set_log_filename(str::null);
    std::string cmd = std::string("rm -rf ") + dir;
    if (system(cmd.c_str()) != 0) {
    }
  }
};

void log_write_enabled(benchmark::State& state) {
  log_reset_state();
  single_thread_mode = false;
  log_up = true;
  set_log_level(9);
  drain_thread writer;
  str a("INVITE sip:100@example.com received from 192.0.2.7:5060");
  str b("INVITE sip:101@example.com received from 192.0.2.7:5060");
  bool flip = false;
  for (auto _ : state) {
    log_write(1, 5, flip ? a : b, str::null);  // alternate: no folding
    flip = !flip;
  }
  single_thread_mode = true;
  log_reset_state();
}
BENCHMARK(log_write_enabled);

// The list appends alone: no writer, the pending list emptied now and then.
void log_write_enabled_no_writer(benchmark::State& state) {
  log_reset_state();
  log_up = true;
  set_log_level(9);
  str a("INVITE sip:100@example.com received from 192.0.2.7:5060");
  str b("INVITE sip:101@example.com received from 192.0.2.7:5060");
  unsigned n = 0;
  for (auto _ : state) {
    log_write(1, 5, (n & 1) ? a : b, str::null);
    if ((++n & 4095) == 0) {
      log_mutex.lock();
      log_pending.clear();
      log_mutex.unlock();
    }
  }
  log_reset_state();
}
BENCHMARK(log_write_enabled_no_writer);

// log_write latency while the writer flushes about 10,000 entries per second.
void log_write_latency_under_writer(benchmark::State& state) {
  log_reset_state();
  single_thread_mode = false;
  log_up = true;
  set_log_level(9);
  set_log_length(100);
  std::vector<int64_t> ns;
  ns.reserve(100000);
  {
    drain_thread writer;
    int n = 0;
    for (auto _ : state) {
      str text = str::format("REGISTER from 192.0.2.7:5060 n%d", n++);
      rtimestamp t0 = rtimestamp::now();
      log_write(6, 5, text, str::null);
      ns.push_back((rtimestamp::now() - t0).value);
      // 10k entries/s: one per 100 us.
      rtimestamp until = t0;
      until += rtimestamp(100000);
      while (rtimestamp::now() < until) {
      }
    }
  }
  std::sort(ns.begin(), ns.end());
  if (!ns.empty()) {
    state.counters["p50_us"] = ns[ns.size() / 2] / 1000.0;
    state.counters["p99_us"] = ns[ns.size() * 99 / 100] / 1000.0;
    state.counters["max_us"] = ns.back() / 1000.0;
  }
  single_thread_mode = true;
  log_reset_state();
}
BENCHMARK(log_write_latency_under_writer)->Iterations(20000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
