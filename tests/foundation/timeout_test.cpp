#include "foundation/timeout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "foundation/log.h"

namespace {

struct firing {
  std::string name;
  rtimestamp at;
};

// Written by callbacks (worker thread, big lock held) and read by the test
// under the same lock.
std::vector<firing> fired;

void record(const str& name) {
  fired.push_back({std::string(name.data(), name.length()), rtimestamp::now()});
}

int64_t ms_since(rtimestamp t0, rtimestamp t) {
  return (t - t0).value / 1000000;
}

// A queue of its own served by a real worker thread running the serving
// loop under a big lock of its own.
class TimerQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_mode = single_thread_mode;
    single_thread_mode = false;
    fired.clear();
    worker = std::thread([this] {
      semaphore sema;
      big.lock();
      while (!stop.load()) {
        q.serve_one(big, sema);
        passes.fetch_add(1);
      }
      big.unlock();
    });
  }
  void TearDown() override {
    stop.store(true);
    q.trigger_wakeup();
    // A pass still waiting for a far entry is woken by a new first entry.
    timeout poke;
    poke.set_at(q, rtimestamp(1), callback());
    worker.join();
    poke.clear();
    single_thread_mode = saved_mode;
  }

  // Waits (polling, big lock taken for each look) until pred holds or
  // limit_ms passes; returns pred's last value.
  template <class F>
  bool wait_for(F pred, int limit_ms = 3000) {
    auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
      big.lock();
      bool ok = pred();
      big.unlock();
      if (ok || std::chrono::steady_clock::now() > end) return ok;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  // True once the worker sleeps on its semaphore.
  bool worker_waiting() {
    timeout_lock.lock();
    bool w = q.waiting != nullptr;
    timeout_lock.unlock();
    return w;
  }
  void wait_until_worker_waits() {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!worker_waiting() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    ASSERT_TRUE(worker_waiting());
  }
  size_t fired_count() {
    big.lock();
    size_t n = fired.size();
    big.unlock();
    return n;
  }

  bool saved_mode = true;
  mutex big;
  timeout_queue q;
  std::atomic<bool> stop{false};
  std::atomic<int> passes{0};
  std::thread worker;
};

TEST_F(TimerQueue, EqualDueTimesFireInSchedulingOrder) {
  timeout a, b, c, d, e, f;
  big.lock();  // the worker cannot run anything until all are scheduled
  rtimestamp due = rtimestamp::now();
  a.set_at(q, due, callback(record, "A"));
  b.set_at(q, due, callback(record, "B"));
  c.set_at(q, due, callback(record, "C"));
  d.set(q, rtimestamp(0), callback(record, "D"));
  e.set(q, rtimestamp(-5), callback(record, "E"));  // negative delay: now
  f.set(q, rtimestamp(0), callback(record, "F"));
  big.unlock();
  ASSERT_TRUE(wait_for([] { return fired.size() == 6; }));
  std::string order;
  for (auto& x : fired) order += x.name;
  EXPECT_EQ(order, "ABCDEF");
}

TEST_F(TimerQueue, SettingAgainMovesTheOneJob) {
  timeout t;
  rtimestamp t0 = rtimestamp::now();
  t.set(q, rtimestamp::from_ms(30), callback(record, "first"));
  t.set(q, rtimestamp::from_ms(80), callback(record, "moved"));
  EXPECT_EQ(q.entry_count(), 1);
  EXPECT_TRUE(t.is_armed());
  ASSERT_TRUE(wait_for([] { return fired.size() == 1; }));
  // Nothing else turns up later.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  ASSERT_EQ(fired_count(), 1u);
  EXPECT_EQ(fired[0].name, "moved");
  EXPECT_GE(ms_since(t0, fired[0].at), 79);
  EXPECT_FALSE(t.is_armed());
  EXPECT_EQ(q.entry_count(), 0);
}

TEST_F(TimerQueue, ClearingTheAwaitedEntryFiresNothingEarly) {
  timeout first, second;
  rtimestamp t0 = rtimestamp::now();
  first.set(q, rtimestamp::from_ms(60), callback(record, "first"));
  second.set(q, rtimestamp::from_ms(250), callback(record, "second"));
  wait_until_worker_waits();
  first.clear();
  // The worker wakes at about 60 ms, finds another first entry and must not
  // fire it before its own time.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(fired_count(), 0u);
  ASSERT_TRUE(wait_for([] { return fired.size() == 1; }));
  EXPECT_EQ(fired[0].name, "second");
  EXPECT_GE(ms_since(t0, fired[0].at), 249);
}

TEST_F(TimerQueue, ClearingTheOnlyEntryDuringTheWait) {
  timeout t;
  t.set(q, rtimestamp::from_ms(40), callback(record, "gone"));
  wait_until_worker_waits();
  t.clear();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(fired_count(), 0u);
  EXPECT_EQ(q.entry_count(), 0);
}

TEST_F(TimerQueue, EarlierEntryWakesTheWorkerLaterOneDoesNot) {
  timeout far, later, soon;
  far.set(q, rtimestamp::from_s(10), callback(record, "far"));
  wait_until_worker_waits();
  // Let the worker settle into its wait for the far entry.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  int before = passes.load();
  later.set(q, rtimestamp::from_s(20), callback(record, "later"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(passes.load(), before)
      << "an entry behind the first woke the worker";

  rtimestamp t0 = rtimestamp::now();
  soon.set(q, rtimestamp(0), callback(record, "soon"));
  ASSERT_TRUE(wait_for([] { return fired.size() == 1; }, 1000));
  EXPECT_EQ(fired[0].name, "soon");
  // Well under 2 ms on an idle machine (bench/timers.cpp measures it); the
  // bound holds on a loaded shared machine and still fails a worker that
  // sleeps on towards the far entry 10 s away.
  EXPECT_LT((fired[0].at - t0).value, 500 * 1000000LL);
  EXPECT_TRUE(far.is_armed());
  EXPECT_TRUE(later.is_armed());

  // Every wake-up comes at once, not at the far entry: the best of a few
  // stays far below its 10 s even on a loaded machine.
  int64_t best = INT64_MAX;
  for (int i = 0; i < 10; i++) {
    wait_until_worker_waits();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    size_t n = fired_count();
    rtimestamp t1 = rtimestamp::now();
    soon.set(q, rtimestamp(0), callback(record, "again"));
    ASSERT_TRUE(wait_for([n] { return fired.size() == n + 1; }, 1000));
    big.lock();
    best = std::min(best, (fired.back().at - t1).value);
    big.unlock();
  }
  EXPECT_LT(best, 100 * 1000000LL);
}

// A wake-up fires only after a time-out with the same first entry: a signal
// that brings no new first entry, or a new first entry still in the future,
// makes the worker wait again instead of firing early.
TEST_F(TimerQueue, WakeUpWithoutDueEntryFiresNothingEarly) {
  timeout late, sooner;
  rtimestamp t0 = rtimestamp::now();
  late.set(q, rtimestamp::from_ms(300), callback(record, "late"));
  wait_until_worker_waits();
  q.trigger_wakeup();  // signalled, first entry unchanged
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(fired_count(), 0u);
  wait_until_worker_waits();
  sooner.set(q, rtimestamp::from_ms(120), callback(record, "sooner"));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(fired_count(), 0u);
  ASSERT_TRUE(wait_for([] { return fired.size() == 2; }));
  EXPECT_EQ(fired[0].name, "sooner");
  EXPECT_GE(ms_since(t0, fired[0].at), 119);
  EXPECT_EQ(fired[1].name, "late");
  EXPECT_GE(ms_since(t0, fired[1].at), 299);
}

TEST_F(TimerQueue, CopiedTimeoutFiresRightAfterTheOriginal) {
  timeout original;
  rtimestamp t0 = rtimestamp::now();
  rtimestamp due = t0;
  due += rtimestamp::from_ms(40);
  original.set_at(q, due, callback(record, "job"));
  timeout other;
  other.set_at(q, due, callback(record, "other"));
  timeout copy(original);
  EXPECT_EQ(q.entry_count(), 3);
  ASSERT_TRUE(wait_for([] { return fired.size() == 3; }));
  // Same due time as the original, so behind every entry already there.
  EXPECT_EQ(fired[0].name, "job");
  EXPECT_EQ(fired[1].name, "other");
  EXPECT_EQ(fired[2].name, "job");
  EXPECT_GE(ms_since(t0, fired[0].at), 39);
  // Right after: not a second wait of 40 ms.
  EXPECT_LT((fired[2].at - fired[0].at).value, 30 * 1000000LL);
  EXPECT_FALSE(copy.is_armed());
}

std::atomic<int> ticks{0};
void tick() { ticks.fetch_add(1); }

// Work handed over while the worker is between looking at the queue and
// going to sleep must still wake it: an empty queue sleeps without limit.
TEST_F(TimerQueue, NoWakeUpIsLostBetweenLookAndSleep) {
  ticks.store(0);
  timeout job;
  for (int i = 1; i <= 3000; i++) {
    job.set(q, rtimestamp(0), callback(tick));
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (ticks.load() < i && std::chrono::steady_clock::now() < end) {
    }
    ASSERT_EQ(ticks.load(), i) << "job " << i << " was not run";
  }
}

void log_from_worker(const str& text, int n) {
  if (log_enabled(log_general, 3))
    log_write(log_general, 3, str::format("%s %d", &text, n), str::null);
  record(text);
}

// The worker runs scheduled callbacks that log.
TEST_F(TimerQueue, WorkerRunsCallbacksThatLog) {
  log_reset_state();
  log_up = true;
  set_log_level(5);
  timeout a, b;
  a.set(q, rtimestamp::from_ms(20), callback(log_from_worker, "second", 2));
  b.set(q, rtimestamp(0), callback(log_from_worker, "first", 1));
  ASSERT_TRUE(wait_for([] { return fired.size() == 2; }));
  std::vector<std::string> lines;
  log_mutex.lock();
  for (auto& e : log_entries)
    lines.emplace_back(e.text.data(), e.text.length());
  log_mutex.unlock();
  EXPECT_EQ(lines, (std::vector<std::string>{"first 1", "second 2"}));
  log_reset_state();
}

TEST(Timeout, CopyAndAssignmentRules) {
  timeout_queue q;
  timeout idle;
  timeout copy_of_idle(idle);
  EXPECT_FALSE(copy_of_idle.is_armed());

  timeout armed;
  armed.set(q, rtimestamp::from_s(5), callback(record, "x"));
  timeout target;
  target.set(q, rtimestamp::from_s(9), callback(record, "y"));
  target = armed;  // drops its own entry, takes a copy of armed's
  EXPECT_EQ(q.entry_count(), 2);
  EXPECT_EQ(target.remaining_s(), 5);
  target = target;
  EXPECT_EQ(q.entry_count(), 2);

  target = idle;
  EXPECT_FALSE(target.is_armed());
  EXPECT_EQ(q.entry_count(), 1);
  // Destroying a scheduled timeout removes its entry.
  {
    timeout scoped(armed);
    EXPECT_EQ(q.entry_count(), 2);
  }
  EXPECT_EQ(q.entry_count(), 1);
  armed.clear();
  armed.clear();  // clearing an idle timeout does nothing
  EXPECT_EQ(q.entry_count(), 0);
}

// A periodic job that re-arms itself three times, then destroys its owner.
struct owner {
  timeout job;
  int runs = 0;
};
owner* periodic = nullptr;
timeout_queue* periodic_queue = nullptr;

void periodic_tick() {
  if (++periodic->runs < 3) {
    periodic->job.set(*periodic_queue, rtimestamp::from_ms(5),
                      callback(periodic_tick));
    return;
  }
  record("done");
  delete periodic;  // the owner and its timeout go away inside the callback
  periodic = nullptr;
}

TEST_F(TimerQueue, CallbackRearmsAndDestroysItsOwner) {
  periodic_queue = &q;
  big.lock();
  periodic = new owner;
  periodic->job.set(q, rtimestamp(0), callback(periodic_tick));
  big.unlock();
  ASSERT_TRUE(wait_for([] { return fired.size() == 1; }));
  EXPECT_EQ(periodic, nullptr);
  EXPECT_EQ(q.entry_count(), 0);
}

TEST(Timeout, RemainingTimeRounding) {
  timeout_queue q;  // not served: nothing fires
  timeout t;
  EXPECT_EQ(t.remaining_s(), 0);
  EXPECT_EQ(t.remaining_ms(), 0);
  // 0.4 ms of slack so the call after set_at still rounds to the same ms.
  struct {
    int64_t due_us;
    int s, ms;
  } cases[] = {
      {1499400, 1, 1499}, {1500400, 2, 1500}, {400, 0, 0}, {2500400, 3, 2500}};
  for (auto& c : cases) {
    rtimestamp due = rtimestamp::now();
    due += rtimestamp(c.due_us * 1000);
    t.set_at(q, due, callback());
    EXPECT_EQ(t.remaining_s(), c.s) << c.due_us;
    EXPECT_EQ(t.remaining_ms(), c.ms) << c.due_us;
  }
  t.clear();
  EXPECT_EQ(t.remaining_s(), 0);
  EXPECT_TRUE(t.due_hex().empty());
  rtimestamp due(0x0102030405060708);
  t.set_at(q, due, callback());
  EXPECT_EQ(t.due_hex(), "0807060504030201");
  EXPECT_EQ(rtimestamp::from_hex(t.due_hex()), due);
}

TEST(TimeoutQueue, TimeToNext) {
  timeout_queue q;
  rtimestamp now(7);
  int64_t id = 99;
  EXPECT_EQ(q.time_to_next(now, id), -1);
  EXPECT_EQ(now.value, 7);  // outputs untouched on an empty queue
  EXPECT_EQ(id, 99);
  EXPECT_EQ(q.first_id(), 0);

  timeout late, past;
  late.set(q, rtimestamp::from_ms(1000), callback());
  int32_t w = q.time_to_next(now, id);
  EXPECT_GE(w, 990);
  EXPECT_LE(w, 1000);
  EXPECT_EQ(id, q.first_id());
  EXPECT_NE(id, 0);
  EXPECT_NEAR(double(now.value), double(rtimestamp::now().value), 1e8);

  past.set_at(q, rtimestamp::now() - rtimestamp::from_s(5), callback());
  EXPECT_EQ(q.time_to_next(now, id), 0);  // overdue: no wait
  EXPECT_EQ(id, q.first_id());
  past.clear();

  // An entry beyond the 32-bit range of milliseconds must not look due.
  late.set(q, rtimestamp::from_s(3000000), callback());  // ~34.7 days
  EXPECT_EQ(q.time_to_next(now, id), timeout_queue::time_to_next_cap);
}

TEST(TimeoutQueue, FireFirstMarksIdleBeforeTheCall) {
  timeout_queue q;
  static timeout* job;
  static bool armed_inside;
  static int calls;
  timeout t;
  job = &t;
  calls = 0;
  t.set(q, rtimestamp(0), callback(+[] {
          armed_inside = job->is_armed();
          calls++;
        }));
  q.fire_first();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(armed_inside);
  q.fire_first();  // empty: nothing
  EXPECT_EQ(calls, 1);
}

// Each shape calls its function with the stored arguments.
std::string seen;
std::string txt(const str& s) { return std::string(s.data(), s.length()); }
void f0() { seen.assign(1, '0'); }
void f_s(const str& a) { seen.assign("s:").append(txt(a)); }
void f_i(int n) { seen.assign("i:").append(std::to_string(n)); }
void f_ss(const str& a, const str& b) {
  seen.assign("ss:").append(txt(a)).append(",").append(txt(b));
}
void f_si(const str& a, int n) {
  seen.assign("si:").append(txt(a)).append(",").append(std::to_string(n));
}
void f_sss(const str& a, const str& b, const str& c) {
  seen.assign("sss:")
      .append(txt(a))
      .append(",")
      .append(txt(b))
      .append(",")
      .append(txt(c));
}

TEST(Callback, EveryShapeCallsWithItsArguments) {
  int32_t live = callback_objects.load();
  {
    struct {
      callback cb;
      const char* expect;
    } cases[] = {
        {callback(f0), "0"},
        {callback(f_s, "a"), "s:a"},
        {callback(f_i, -7), "i:-7"},
        {callback(f_ss, "a", "b"), "ss:a,b"},
        {callback(f_si, "a", 42), "si:a,42"},
        {callback(f_sss, "a", "b", "c"), "sss:a,b,c"},
    };
    for (auto& c : cases) {
      seen.clear();
      callback copy(c.cb);
      copy.invoke();
      EXPECT_EQ(seen, c.expect);
      callback assigned;
      assigned = c.cb;
      seen.clear();
      assigned.invoke();
      EXPECT_EQ(seen, c.expect);
    }
    seen = "untouched";
    callback().invoke();  // no function
    callback bad(f0);
    bad.kind = 9;  // outside 1..6
    bad.invoke();
    EXPECT_EQ(seen, "untouched");
    EXPECT_EQ(callback_objects.load(), live + 7);
  }
  EXPECT_EQ(callback_objects.load(), live);
}

TEST(Callback, ObjectCountsStayExactAcrossThreads) {
  int32_t cb_live = callback_objects.load();
  int32_t to_live = timeout_objects.load();
  bool saved = single_thread_mode;
  single_thread_mode = false;
  timeout_queue q;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; i++)
    threads.emplace_back([&q] {
      for (int k = 0; k < 2000; k++) {
        timeout t;
        t.set(q, rtimestamp::from_s(1), callback(f_i, k));
        timeout u(t);
      }
    });
  for (auto& t : threads) t.join();
  single_thread_mode = saved;
  EXPECT_EQ(q.entry_count(), 0);
  EXPECT_EQ(callback_objects.load(), cb_live);
  EXPECT_EQ(timeout_objects.load(), to_live);
}

}  // namespace
