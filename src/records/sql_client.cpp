// The SQL client's queue and thread: one sql_server per address, all moved
// on by the one thread under one poll.
#include "records/sql_client.h"

#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <memory>

#include "foundation/log.h"
#include "transport/fd_wait.h"

std::list<sql_request> sql_requests;
mutex sql_mutex;
semaphore sql_sema;

namespace {

constexpr int idle_wait_ms = 60000;
constexpr int64_t queue_full_log_ms = 60000;
constexpr int flush_poll_ms = 20;

std::atomic<int> undelivered{0};
// Wakes a poll of the thread; opened with the program.
const int wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
// A write to wake_fd is pending (set by the first enqueue after the
// thread's last drain), and the thread sleeps on sql_sema: later enqueues
// skip the system calls.
std::atomic<bool> wake_pending{false};
std::atomic<bool> thread_sleeping{false};

// The queue-full line: when it was last written and what was dropped since
// (guarded by sql_mutex).
int64_t queue_full_logged_ms = -1;
int queue_full_dropped = 0;

int64_t now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::map<str, std::unique_ptr<sql_server>>& servers() {
  static std::map<str, std::unique_ptr<sql_server>> all;
  return all;
}

void wake_thread() {
  if (thread_sleeping.load()) sql_sema.signal();
  if (wake_pending.exchange(true)) return;
  uint64_t one = 1;
  if (::write(wake_fd, &one, sizeof(one)) < 0) {
    // A full counter already wakes the thread.
  }
}

// Called with sql_mutex held: whether to write the queue-full line now, and
// the count to name in it.
bool queue_full_line_due(int& dropped) {
  ++queue_full_dropped;
  int64_t now = now_ms();
  if (queue_full_logged_ms >= 0 &&
      now - queue_full_logged_ms < queue_full_log_ms)
    return false;
  queue_full_logged_ms = now;
  dropped = queue_full_dropped;
  queue_full_dropped = 0;
  return true;
}

// Moves the queued statements to their servers' queues.
void take_requests() {
  std::list<sql_request> taken;
  sql_mutex.lock();
  taken.splice(taken.end(), sql_requests);
  sql_mutex.unlock();
  auto& all = servers();
  for (sql_request& r : taken) {
    auto it = all.find(r.address);
    if (it == all.end())
      it =
          all.emplace(r.address, std::make_unique<sql_server>(r.address)).first;
    it->second->queue.push_back(std::move(r));
  }
}

}  // namespace

void sql_enqueue(const str& tag, const str& address, const str& statement) {
  if (statement.length() > sql_max_statement) {
    if (log_enabled(log_sql, 1))
      log_write(log_sql, 1,
                str::format("SQL client: Statement for %s too long (%d bytes)",
                            &address, statement.length()),
                str::null);
    return;
  }
  int dropped = 0;
  bool log_full = false, queued = false;
  sql_mutex.lock();
  if (undelivered.load() >= sql_queue_limit) {
    log_full = queue_full_line_due(dropped);
  } else {
    sql_requests.push_back(sql_request{tag, address, statement});
    undelivered.fetch_add(1);
    queued = true;
  }
  sql_mutex.unlock();
  if (log_full && log_enabled(log_sql, 1)) {
    str text = str::format("SQL client: Queue full, statement for %s dropped",
                           &address);
    if (dropped > 1)
      text += str::format(" (%d dropped since the last line)", dropped);
    log_write(log_sql, 1, text, statement);
  }
  if (!queued) return;
  wake_thread();
}

int sql_undelivered() { return undelivered.load(); }

int sql_flush(int timeout_ms) {
  int64_t end = now_ms() + timeout_ms;
  while (undelivered.load() > 0 && now_ms() < end)
    poll(nullptr, 0, flush_poll_ms);
  int left = undelivered.load();
  if (left > 0 && log_enabled(log_sql, 1))
    log_write(
        log_sql, 1,
        str::format("SQL client: %d statements not delivered at stop", left),
        str::null);
  return left;
}

void sql_client_turn(int max_wait_ms) {
  take_requests();
  auto& all = servers();
  int64_t now = now_ms();
  int64_t limit = max_wait_ms;
  fd_wait wait;
  wait.add_read(wake_fd);
  for (auto& [address, server] : all) {
    server->add_to_wait(wait);
    int64_t left = server->ms_to_next(now);
    if (left >= 0 && left < limit) limit = left;
  }
  if (wait.wait(static_cast<int>(limit)) > 0 && wait.readable(wake_fd)) {
    uint64_t count;
    while (::read(wake_fd, &count, sizeof(count)) > 0) {
    }
    // Cleared after the drain: an enqueue that skipped its write queued
    // before this, so the take below finds it.
    wake_pending.store(false);
  }
  take_requests();
  now = now_ms();
  for (auto it = all.begin(); it != all.end();) {
    sql_server& server = *it->second;
    server.step(wait, now);
    undelivered.fetch_sub(server.take_finished());
    if (server.idle())
      it = all.erase(it);
    else
      ++it;
  }
}

void sql_client_reset() {
  sql_mutex.lock();
  sql_requests.clear();
  sql_mutex.unlock();
  servers().clear();
  undelivered.store(0);
  sql_mutex.lock();
  queue_full_logged_ms = -1;
  queue_full_dropped = 0;
  sql_mutex.unlock();
}

void sql_client_run() {
  for (;;) {
    if (servers().empty()) {
      // Announced before the look: an enqueue either is seen here or sees
      // the flag and signals.
      thread_sleeping.store(true);
      sql_mutex.lock();
      bool nothing = sql_requests.empty();
      sql_mutex.unlock();
      if (nothing) sql_sema.wait(idle_wait_ms);
      thread_sleeping.store(false);
    }
    sql_client_turn(idle_wait_ms);
  }
}
