#include "foundation/mutex.h"

#include <sys/single_threaded.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

constinit std::atomic<bool> single_thread_mode{true};
constinit log_file_handle log_file;

bool mutex::c_library_single_threaded() { return __libc_single_threaded != 0; }

mutex::~mutex() {
  if (depth != 0) alert("Destroy Mutex");
  pthread_mutex_destroy(&m);
}

// A contended lock is waited for on the processor, reading the lock word,
// for at most this many pause rounds before the thread sleeps in the
// kernel: most holds are far shorter than a sleep and its wake-up. One
// waiter spins at a time, and only while nobody sleeps on the lock yet
// (word 1; 2 once a waiter sleeps): more waiters mean the lock is
// saturated, and spinning would only take the holder's processor time and
// cache line.
constexpr int spin_rounds = 100;

bool mutex::try_spinning() {
  if (spinner.exchange(true, std::memory_order_relaxed)) return false;
  bool taken = false;
  for (int i = 0; i < spin_rounds && !taken; i++) {
    int word = __atomic_load_n(&m.__data.__lock, __ATOMIC_RELAXED);
    if (word > 1) break;
    if (word == 0)
      taken = pthread_mutex_trylock(&m) == 0;
    else
      __builtin_ia32_pause();
  }
  spinner.store(false, std::memory_order_relaxed);
  return taken;
}

void mutex::lock() {
  if (switched_off()) return;
  if (pthread_mutex_trylock(&m) != 0 && !try_spinning()) pthread_mutex_lock(&m);
  if (depth != 0) alert("Allocate Mutex");
  depth++;
}

void mutex::unlock() {
  if (switched_off()) return;
  depth--;
  if (depth != 0) alert("Release Mutex");
  pthread_mutex_unlock(&m);
}

// Formats into a stack buffer: the alert may come from an allocator lock
// itself, so it must neither allocate nor build a str.
void mutex::alert(const char* message) {
  if (!log_file.is_open()) return;
  char line[512];
  int n = name ? snprintf(line, sizeof line, "ALERT: %s: %s\n", name, message)
               : snprintf(line, sizeof line, "ALERT: %s\n", message);
  if (n <= 0) return;
  if (n >= int(sizeof line)) n = sizeof line - 1;
  log_file.write(line, n);
}

void thread_start_hook() {}

void log_file_handle::replace(int new_fd, const char* file_name) {
  pthread_mutex_lock(&guard);
  int old = fd;
  fd = new_fd;
  snprintf(name, sizeof name, "%s", file_name ? file_name : "");
  pthread_mutex_unlock(&guard);
  if (old >= 0 && old != new_fd) ::close(old);
}

void log_file_handle::close() { replace(-1, ""); }

bool log_file_handle::is_open() const {
  pthread_mutex_lock(&guard);
  bool open = fd >= 0;
  pthread_mutex_unlock(&guard);
  return open;
}

void log_file_handle::get_name(char* out, int size) const {
  if (size <= 0) return;
  pthread_mutex_lock(&guard);
  snprintf(out, size, "%s", name);
  pthread_mutex_unlock(&guard);
}

bool log_file_handle::write(const void* bytes, int n) {
  pthread_mutex_lock(&guard);
  bool ok = fd >= 0;
  const char* p = static_cast<const char*>(bytes);
  while (ok && n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      ok = false;
      break;
    }
    p += w;
    n -= int(w);
  }
  pthread_mutex_unlock(&guard);
  return ok;
}

semaphore::semaphore() {
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&cond, &attr);
  pthread_condattr_destroy(&attr);
  pthread_mutex_init(&lock, nullptr);
}

semaphore::~semaphore() {
  pthread_mutex_lock(&lock);
  bool waited_on = waiters > 0;
  pthread_mutex_unlock(&lock);
  if (waited_on) return;
  pthread_cond_destroy(&cond);
  pthread_mutex_destroy(&lock);
}

void semaphore::signal() {
  pthread_mutex_lock(&lock);
  count++;
  pthread_cond_signal(&cond);
  pthread_mutex_unlock(&lock);
}

int semaphore::wait(int ms) {
  unsigned limit = unsigned(ms);
  pthread_mutex_lock(&lock);
  // One deadline for the whole wait: a spurious wake-up must not extend it.
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += limit / 1000;
  deadline.tv_nsec += long(limit % 1000) * 1000000;
  if (deadline.tv_nsec >= 1000000000) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000;
  }
  waiters++;
  int result = 2;
  while (count == 0) {
    int rc = pthread_cond_timedwait(&cond, &lock, &deadline);
    if (rc != 0) {
      result = rc == ETIMEDOUT ? 1 : 0;
      break;
    }
  }
  if (result == 2) count--;
  waiters--;
  pthread_mutex_unlock(&lock);
  return result;
}

int semaphore::wait() {
  int result = 2;
  pthread_mutex_lock(&lock);
  waiters++;
  while (count == 0) {
    if (pthread_cond_wait(&cond, &lock) != 0) result = 0;
  }
  count--;
  waiters--;
  pthread_mutex_unlock(&lock);
  return result;
}
