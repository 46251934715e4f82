#include "foundation/timeout.h"

#include <unistd.h>

#include <new>

std::atomic<int32_t> timeout_objects{0};

namespace {

// The lock and the queues are built before any other global (so a global
// timeout elsewhere may use them from its own constructor) and never
// destroyed (so one may still clear itself from its destructor at exit).
template <class T>
union forever {
  forever() { new (&value) T(); }
  ~forever() {}
  T value;
};

__attribute__((init_priority(150))) forever<mutex> lock_holder;
__attribute__((init_priority(150))) forever<timeout_queue> sip_holder;
__attribute__((init_priority(150))) forever<timeout_queue> rtp_holder;
__attribute__((init_priority(150))) forever<timeout_queue> http_holder;

// 64 bits, so the sequence cannot wrap. Guarded by timeout_lock.
int64_t next_id = 1;

}  // namespace

mutex& timeout_lock = lock_holder.value;
timeout_queue& sip_thread_queue = sip_holder.value;
timeout_queue& rtp_thread_queue = rtp_holder.value;
timeout_queue& http_thread_queue = http_holder.value;

// ---- timeout_queue ----

timeout_queue::position timeout_queue::insert(rtimestamp due, entry e) {
  assert_locked(timeout_lock, "timeout_queue::insert");
  // A multimap insert goes after every element with an equal key.
  position p = entries.insert({due, e});
  if (p == entries.begin()) trigger_wakeup_nolock();
  return p;
}

void timeout_queue::trigger_wakeup_nolock() {
  assert_locked(timeout_lock, "trigger_wakeup_nolock");
  if (waiting) waiting->signal();
  if (wake_descriptor >= 0) {
    uint64_t one = 1;
    ssize_t written = write(wake_descriptor, &one, sizeof one);
    (void)written;  // a full counter already wakes the thread
  }
}

void timeout_queue::set_wake_descriptor(int fd) {
  timeout_lock.lock();
  wake_descriptor = fd;
  timeout_lock.unlock();
}

void timeout_queue::trigger_wakeup() {
  timeout_lock.lock();
  trigger_wakeup_nolock();
  timeout_lock.unlock();
}

void timeout_queue::set_semaphore(semaphore* s) {
  timeout_lock.lock();
  waiting = s;
  timeout_lock.unlock();
}

void timeout_queue::clear_semaphore() {
  timeout_lock.lock();
  waiting = nullptr;
  timeout_lock.unlock();
}

int64_t timeout_queue::first_id() {
  timeout_lock.lock();
  int64_t id = entries.empty() ? 0 : entries.begin()->second.id;
  timeout_lock.unlock();
  return id;
}

int32_t timeout_queue::time_to_next(rtimestamp& now, int64_t& first, bool) {
  timeout_lock.lock();
  if (entries.empty()) {
    timeout_lock.unlock();
    return -1;
  }
  now = rtimestamp::now();
  first = entries.begin()->second.id;
  int64_t ms = rtimestamp::ms_between(entries.begin()->first, now);
  timeout_lock.unlock();
  if (ms < 0) return 0;
  // Far entries are capped rather than cut to 32 bits, which could turn
  // them negative and so due at once.
  if (ms > time_to_next_cap) return time_to_next_cap;
  return int32_t(ms);
}

void timeout_queue::fire_first() {
  timeout_lock.lock();
  if (entries.empty()) {
    timeout_lock.unlock();
    return;
  }
  position p = entries.begin();
  timeout* t = p->second.job;
  callback run(t->cb);
  t->queue.store(nullptr, std::memory_order_relaxed);
  entries.erase(p);
  timeout_lock.unlock();
  run.invoke();
}

void timeout_queue::serve_one(mutex& big_lock, semaphore& sema) {
  rtimestamp now;
  int64_t remembered = 0;
  int32_t wait = time_to_next(now, remembered);
  int result = 1;
  if (wait != 0) {
    // Attach the semaphore and look again in one step: a first entry
    // inserted since time_to_next found no semaphore to signal, and an
    // empty queue would then sleep without limit.
    timeout_lock.lock();
    waiting = &sema;
    bool changed =
        (entries.empty() ? 0 : entries.begin()->second.id) != remembered;
    if (changed) waiting = nullptr;
    timeout_lock.unlock();
    if (changed) return;
    big_lock.unlock();
    result = sema.wait(wait);
    big_lock.lock();
    clear_semaphore();
    // A capped wait ended before the entry is due: look again.
    if (wait == time_to_next_cap) return;
  }
  if (result == 1 && first_id() == remembered) fire_first();
}

void timeout_queue::serve_forever(mutex& big_lock) {
  semaphore sema;
  big_lock.lock();
  for (;;) serve_one(big_lock, sema);
}

int timeout_queue::entry_count() {
  timeout_lock.lock();
  int n = int(entries.size());
  timeout_lock.unlock();
  return n;
}

// ---- timeout ----

timeout::timeout() { timeout_objects.fetch_add(1, std::memory_order_relaxed); }

timeout::timeout(const timeout& o) {
  timeout_objects.fetch_add(1, std::memory_order_relaxed);
  timeout_lock.lock();
  timeout_queue* q = o.queue.load(std::memory_order_relaxed);
  if (q) schedule_nolock(*q, o.pos->first, o.cb);
  timeout_lock.unlock();
}

timeout& timeout::operator=(const timeout& o) {
  if (this == &o) return *this;
  timeout_lock.lock();
  clear_nolock();
  timeout_queue* q = o.queue.load(std::memory_order_relaxed);
  if (q) schedule_nolock(*q, o.pos->first, o.cb);
  timeout_lock.unlock();
  return *this;
}

timeout::~timeout() {
  clear();
  timeout_objects.fetch_sub(1, std::memory_order_relaxed);
}

void timeout::schedule_nolock(timeout_queue& q, rtimestamp due,
                              const callback& c) {
  int64_t id = next_id++;
  // The callback is in place before the entry can be fired.
  cb = c;
  pos = q.insert(due, {this, id});
  queue.store(&q, std::memory_order_relaxed);
}

void timeout::set(timeout_queue& q, rtimestamp delay, const callback& c) {
  timeout_lock.lock();
  clear_nolock();
  rtimestamp due = rtimestamp::now();
  if (delay.value > 0) due += delay;
  schedule_nolock(q, due, c);
  timeout_lock.unlock();
}

void timeout::set_at(timeout_queue& q, rtimestamp due, const callback& c) {
  timeout_lock.lock();
  clear_nolock();
  schedule_nolock(q, due, c);
  timeout_lock.unlock();
}

void timeout::clear() {
  timeout_lock.lock();
  clear_nolock();
  timeout_lock.unlock();
}

void timeout::clear_nolock() {
  assert_locked(timeout_lock, "clear_nolock");
  timeout_queue* q = queue.load(std::memory_order_relaxed);
  if (!q) return;
  q->entries.erase(pos);
  queue.store(nullptr, std::memory_order_relaxed);
}

int32_t timeout::remaining_ms() {
  timeout_lock.lock();
  int64_t ms = 0;
  if (queue.load(std::memory_order_relaxed))
    ms = rtimestamp::ms_between(pos->first, rtimestamp::now());
  timeout_lock.unlock();
  return int32_t(ms);
}

int32_t timeout::remaining_s() {
  timeout_lock.lock();
  int32_t s = 0;
  if (queue.load(std::memory_order_relaxed))
    s = int32_t((rtimestamp::ms_between(pos->first, rtimestamp::now()) + 500) /
                1000);
  timeout_lock.unlock();
  return s;
}

str timeout::due_hex() {
  timeout_lock.lock();
  bool armed = queue.load(std::memory_order_relaxed) != nullptr;
  rtimestamp due = armed ? pos->first : rtimestamp();
  timeout_lock.unlock();
  if (!armed) return str();
  return due.to_hex();
}
