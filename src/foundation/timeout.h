// Timeouts and timer queues. A timeout is a callback scheduled on one of the
// three timeout_queues at a due time on the steady clock; each queue is
// served by one worker thread, which runs due callbacks holding the big lock
// of its half. Scheduling with delay 0 hands work to that thread.
//
// One lock, timeout_lock, guards all queues and every timeout's scheduling
// state. While it is held only the allocator locks (copying callback
// arguments) and
// the internal mutex of a semaphore being signalled are taken; it is never
// held while a callback runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>

#include "foundation/callback.h"
#include "foundation/clock.h"
#include "foundation/mutex.h"
#include "foundation/str.h"

class timeout;

// Live timeout objects; printed by the object report.
extern std::atomic<int32_t> timeout_objects;

class timeout_queue {
 public:
  struct entry {
    timeout* job;  // not owned
    int64_t id;    // process-wide sequence number, never 0
  };
  // Ordered by due time; equal due times keep their insertion order.
  using entries_type = std::multimap<rtimestamp, entry>;
  using position = entries_type::iterator;

  timeout_queue() = default;
  timeout_queue(const timeout_queue&) = delete;
  timeout_queue& operator=(const timeout_queue&) = delete;

  // Caller holds timeout_lock. Inserts after every entry with the same due
  // time and returns the position; wakes the waiting thread when the entry
  // became the first one (a later entry wakes nobody).
  position insert(rtimestamp due, entry e);
  // Caller holds timeout_lock. Signals the attached semaphore, if any, and
  // writes 1 to the wake-up descriptor, if any.
  void trigger_wakeup_nolock();
  // The same under timeout_lock.
  void trigger_wakeup();

  // Attach or detach the semaphore of the serving thread while it waits
  // (under timeout_lock). Only the serving thread calls these.
  void set_semaphore(semaphore* s);
  void clear_semaphore();
  // A descriptor (an eventfd) that every new first entry is written to, for
  // a serving thread that waits in poll rather than on a semaphore; -1 for
  // none. Set once by the serving thread before it waits.
  void set_wake_descriptor(int fd);

  // Sequence number of the first entry, 0 when empty (under timeout_lock).
  int64_t first_id();
  // Milliseconds until the first entry is due, rounded to the nearest ms,
  // 0 when already due, -1 when the queue is empty (now and first_id are
  // then left as they are). Otherwise sets now to rtimestamp::now() and
  // first_id to the first entry's sequence number. An entry more than
  // 2,147,483,647 ms ahead gives time_to_next_cap. The third argument has no
  // effect.
  int32_t time_to_next(rtimestamp& now, int64_t& first_id, bool unused = false);
  static constexpr int32_t time_to_next_cap = INT32_MAX;

  // Takes the first entry out (its timeout becomes idle), releases
  // timeout_lock and invokes a copy of its callback. The callback may set,
  // clear or destroy its own timeout. Does nothing on an empty queue. Does
  // not look at the clock: the serving loop decides when to fire.
  void fire_first();

  // One pass of the serving loop. The caller holds big_lock (the big lock of
  // the half) on entry and on return; it is released only while waiting on
  // sema. Waits for the first entry (an empty queue waits until something is
  // inserted) and fires it when the wait timed out, or no wait was needed,
  // and the first entry is still the one it waited for. A new first entry
  // inserted meanwhile wakes the thread, which fires nothing this pass; so
  // does one inserted between the first look and the wait.
  void serve_one(mutex& big_lock, semaphore& sema);
  // The loop of a worker thread: a local semaphore, big_lock taken, then
  // serve_one for ever. Never returns.
  [[noreturn]] void serve_forever(mutex& big_lock);

  // Number of entries (under timeout_lock).
  int entry_count();

  entries_type entries;
  semaphore* waiting = nullptr;
  int wake_descriptor = -1;
};

class timeout {
 public:
  // Idle, with an empty callback.
  timeout();
  // A copy of a scheduled timeout is scheduled on the same queue at the same
  // due time, behind the original, with a copy of its callback; a copy of an
  // idle one is idle with an empty callback.
  timeout(const timeout& o);
  // Cancels this job, then schedules it as the copy constructor does when o
  // is scheduled; when o is idle this one becomes idle and keeps its own
  // callback.
  timeout& operator=(const timeout& o);
  // Cancels the job.
  ~timeout();

  // Schedules cb on q at now + delay (a delay of 0 or less means now),
  // replacing any pending schedule of this timeout.
  void set(timeout_queue& q, rtimestamp delay, const callback& cb);
  // The same at an absolute due time (a time in the past is due at once).
  void set_at(timeout_queue& q, rtimestamp due, const callback& cb);
  // Cancels the job, if scheduled.
  void clear();
  // The same; the caller holds timeout_lock.
  void clear_nolock();

  // True while scheduled. Reads without timeout_lock: asked only under the
  // big lock of the half whose thread serves the queue.
  bool is_armed() const {
    return queue.load(std::memory_order_relaxed) != nullptr;
  }
  // Whole seconds until due, to the nearest second; 0 when idle.
  int32_t remaining_s();
  // Milliseconds until due, to the nearest ms; 0 when idle.
  int32_t remaining_ms();
  // The due time as rtimestamp::to_hex text; empty when idle.
  str due_hex();

 private:
  friend class timeout_queue;
  // Caller holds timeout_lock; this timeout is idle.
  void schedule_nolock(timeout_queue& q, rtimestamp due, const callback& cb);

  callback cb;
  std::atomic<timeout_queue*> queue{nullptr};  // null when idle
  timeout_queue::position pos;                 // valid while queue is set
};

// The lock of all queues and timeouts.
extern mutex& timeout_lock;
// The queues of the SIP work-queue thread, the RTP thread and the
// application event thread.
extern timeout_queue& sip_thread_queue;
extern timeout_queue& rtp_thread_queue;
extern timeout_queue& http_thread_queue;
