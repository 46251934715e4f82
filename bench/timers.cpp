// Timer queues: set/clear/move cost under timeout_lock, wake-up latency of a
// waiting worker after a new first entry, and firing accuracy of periodic
// 10-ms and 500-ms jobs while other threads keep scheduling.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/timeout.h"

namespace {

void nothing() {}
void with_args(const str&, const str&) {}

struct threads_on {
  threads_on() { single_thread_mode = false; }
};
threads_on switch_locks_on;

void BM_timeout_set_clear(benchmark::State& state) {
  static timeout_queue q;
  timeout t;
  callback cb(nothing);
  for (auto _ : state) {
    t.set(q, rtimestamp::from_s(1), cb);
    t.clear();
  }
}
BENCHMARK(BM_timeout_set_clear)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->Threads(8)
    ->UseRealTime();

// Moving a pending job (set again) in a queue that holds 1,000 other jobs.
void BM_timeout_move(benchmark::State& state) {
  timeout_queue q;
  std::vector<timeout> others(1000);
  for (size_t i = 0; i < others.size(); i++)
    others[i].set(q, rtimestamp::from_ms(int(i) + 1), callback(nothing));
  timeout t;
  callback cb(nothing);
  int k = 0;
  for (auto _ : state) t.set(q, rtimestamp::from_ms(++k % 997 + 1), cb);
  t.clear();
  for (auto& o : others) o.clear();
}
BENCHMARK(BM_timeout_move);

// A callback with two str arguments: the copy into the timeout shares
// blocks under their ring locks while timeout_lock is held.
void BM_timeout_set_str_args(benchmark::State& state) {
  static timeout_queue q;
  timeout t;
  str a("1234567890@example.com"), b("z9hG4bK-branch");
  for (auto _ : state)
    t.set(q, rtimestamp::from_ms(500), callback(with_args, a, b));
  t.clear();
}
BENCHMARK(BM_timeout_set_str_args)->Threads(1)->Threads(4)->UseRealTime();

// A worker serving its own queue under a big lock, like the SIP and
// application threads.
struct worker {
  mutex big;
  timeout_queue q;
  std::atomic<bool> stop{false};
  std::thread th;
  void start() {
    th = std::thread([this] {
      semaphore sema;
      big.lock();
      while (!stop.load()) q.serve_one(big, sema);
      big.unlock();
    });
  }
  void finish() {
    stop.store(true);
    timeout poke;
    poke.set_at(q, rtimestamp(1), callback(nothing));
    th.join();
  }
};

std::atomic<int64_t> fired_at{0};
void mark_fired() { fired_at.store(rtimestamp::now().value); }

int64_t percentile(std::vector<int64_t>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Time from inserting a new first entry (due now) to its callback running
// on a worker that sleeps waiting for an entry 10 s away.
void BM_wakeup_latency(benchmark::State& state) {
  worker w;
  w.start();
  timeout far, job;
  far.set(w.q, rtimestamp::from_s(10), callback(nothing));
  std::vector<int64_t> lat;
  for (auto _ : state) {
    // Let the worker go back to sleep on the far entry.
    while (true) {
      timeout_lock.lock();
      bool waiting = w.q.waiting != nullptr;
      timeout_lock.unlock();
      if (waiting) break;
      std::this_thread::yield();
    }
    fired_at.store(0);
    rtimestamp t0 = rtimestamp::now();
    job.set(w.q, rtimestamp(0), callback(mark_fired));
    while (fired_at.load() == 0) {
    }
    lat.push_back(fired_at.load() - t0.value);
  }
  far.clear();
  w.finish();
  state.counters["p50_us"] = double(percentile(lat, 0.5)) / 1000;
  state.counters["p99_us"] = double(percentile(lat, 0.99)) / 1000;
  state.counters["max_us"] = double(lat.empty() ? 0 : lat.back()) / 1000;
}
BENCHMARK(BM_wakeup_latency)->Iterations(2000)->UseRealTime();

// Periodic jobs that re-arm themselves at a fixed period from their due
// time and record how late each firing was.
struct periodic {
  timeout t;
  rtimestamp due;
  rtimestamp period;
  timeout_queue* q;
  std::vector<int64_t>* late;
};
std::vector<std::unique_ptr<periodic>> jobs;

void periodic_fire(int i) {
  periodic& p = *jobs[size_t(i)];
  p.late->push_back((rtimestamp::now() - p.due).value);
  p.due += p.period;
  p.t.set_at(*p.q, p.due, callback(periodic_fire, i));
}

// 50 jobs every 10 ms and 200 jobs every 500 ms on one worker, while 4
// threads keep setting and clearing timeouts on the same queue (load on
// timeout_lock and on the tree). Reports lateness (actual - due).
void BM_firing_accuracy(benchmark::State& state) {
  for (auto _ : state) {
    worker w;
    std::vector<int64_t> late10, late500;
    late10.reserve(20000);
    late500.reserve(2000);
    jobs.clear();
    w.start();
    rtimestamp start = rtimestamp::now();
    w.big.lock();
    for (int i = 0; i < 250; i++) {
      auto p = std::make_unique<periodic>();
      bool fast = i < 50;
      p->period = rtimestamp::from_ms(fast ? 10 : 500);
      p->due = start;
      p->due += rtimestamp::from_ms(fast ? i % 10 : i % 500);
      p->q = &w.q;
      p->late = fast ? &late10 : &late500;
      jobs.push_back(std::move(p));
    }
    for (int i = 0; i < 250; i++)
      jobs[size_t(i)]->t.set_at(w.q, jobs[size_t(i)]->due,
                                callback(periodic_fire, i));
    w.big.unlock();

    std::atomic<bool> stop_load{false};
    std::vector<std::thread> load;
    for (int k = 0; k < 4; k++)
      load.emplace_back([&] {
        timeout t;
        int n = 0;
        while (!stop_load.load()) {
          t.set(w.q, rtimestamp::from_ms(1000 + n++ % 1000), callback(nothing));
          if (n % 2) t.clear();
        }
        t.clear();
      });
    std::this_thread::sleep_for(std::chrono::seconds(3));
    stop_load.store(true);
    for (auto& t : load) t.join();
    w.big.lock();
    for (auto& p : jobs) p->t.clear();
    w.big.unlock();
    w.finish();
    jobs.clear();

    auto report = [&](const char* name, std::vector<int64_t>& v) {
      double sum = 0;
      for (int64_t x : v) sum += double(x);
      state.counters[std::string(name) + "_mean_us"] =
          v.empty() ? 0 : sum / double(v.size()) / 1000;
      state.counters[std::string(name) + "_p99_us"] =
          double(percentile(v, 0.99)) / 1000;
      state.counters[std::string(name) + "_max_us"] =
          double(v.empty() ? 0 : v.back()) / 1000;
      state.counters[std::string(name) + "_min_us"] =
          double(v.empty() ? 0 : v.front()) / 1000;
      state.counters[std::string(name) + "_n"] = double(v.size());
    };
    report("p10ms", late10);
    report("p500ms", late500);
  }
}
BENCHMARK(BM_firing_accuracy)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
