// Locks and semaphores: the one lock class of the process (a recursive POSIX
// mutex with a depth counter that reports misuse into the log file), the
// process-wide single-thread switch, the open log file that the alerts write
// into, and the counting semaphore that worker threads sleep on.
#pragma once

#include <pthread.h>

#include <atomic>

// True while the process runs on one thread: every mutex::lock and
// mutex::unlock then returns at once. start_threads clears it once, just
// before the worker threads start; nothing sets it again. Programs and tests
// that start threads of their own clear it first. As a safety net, locking
// is also real once the C library knows of a second thread, so a forgotten
// switch never lets two threads into one lock.
extern std::atomic<bool> single_thread_mode;

// A recursive mutex with a depth counter. Every lock of the system is one.
// A depth that is not 0 after locking ("Allocate Mutex"), after unlocking
// ("Release Mutex") or at destruction ("Destroy Mutex") writes an ALERT line
// into the open log file (see log_file) and is otherwise ignored: a thread
// that locks a mutex it holds proceeds with depth 2.
// Constant-initialised, so a global mutex works during static
// initialisation. Not copyable.
class mutex {
 public:
  int depth = 0;  // times held, changed only while `m` is held
  pthread_mutex_t m = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
  const char* name = nullptr;        // for ALERT lines; not owned; may be null
  std::atomic<bool> spinner{false};  // a waiter spins on the lock now

  constexpr mutex() = default;
  constexpr explicit mutex(const char* lock_name) : name(lock_name) {}
  mutex(const mutex&) = delete;
  mutex& operator=(const mutex&) = delete;
  // Writes "Destroy Mutex" when still held (whatever single_thread_mode is).
  ~mutex();

  // Does nothing in single-thread mode; otherwise locks, writes "Allocate
  // Mutex" when the depth was not 0, and counts the depth up. A lock held
  // by another thread is waited for briefly on the processor before the
  // thread sleeps.
  void lock();
  // Does nothing in single-thread mode; otherwise counts the depth down,
  // writes "Release Mutex" when it is not 0 then, and unlocks.
  void unlock();

  // True when lock and unlock are no-ops right now.
  static bool switched_off() {
    return single_thread_mode.load(std::memory_order_relaxed) &&
           c_library_single_threaded();
  }

 private:
  static bool c_library_single_threaded();
  // Spins a bounded time for the lock; true when it was taken.
  bool try_spinning();
  void alert(const char* message);
};

// States that the calling function runs with `m` held by its thread; `where`
// is the caller's own name. Costs nothing at run time.
inline void assert_locked(const mutex& m, const char* where) {
  (void)m;
  (void)where;
}

// Called first by every per-connection thread; does nothing.
void thread_start_hook();

// The open log file of the process and the name it was opened under; none
// and an empty name at start. The log writer opens, replaces and closes it;
// the mutex alerts write into it. A small lock of its own (not a `mutex`,
// not log_mutex) keeps the descriptor valid while a line is written.
// Constant-initialised.
class log_file_handle {
 public:
  constexpr log_file_handle() = default;
  log_file_handle(const log_file_handle&) = delete;
  log_file_handle& operator=(const log_file_handle&) = delete;

  // Takes ownership of `fd` (open for writing, -1 for none) opened under
  // `file_name` (copied, cut to 4095 bytes; null counts as ""), and closes
  // the descriptor held before.
  void replace(int fd, const char* file_name);
  // Closes the file; the name becomes empty.
  void close();
  bool is_open() const;
  // Copies the name (NUL-terminated, cut to fit) into out[0..size-1].
  void get_name(char* out, int size) const;
  // Writes all n bytes into the file. Returns false when no file is open or
  // the write failed. Allocates nothing; safe under any lock.
  bool write(const void* bytes, int n);

 private:
  mutable pthread_mutex_t guard = PTHREAD_MUTEX_INITIALIZER;
  int fd = -1;
  char name[4096] = {};
};

extern log_file_handle log_file;

// A counting semaphore: the count persists, so a signal given while nobody
// waits is consumed by the next wait. Timed waits run on the monotonic
// clock. Signalled from any thread; waited on by its owner. Not copyable.
class semaphore {
 public:
  semaphore();
  // A semaphore that a thread still waits on is left as it is: a static one
  // is destroyed at process exit while its never-ending worker thread waits,
  // and destroying a condition with a waiter blocks until the waiter leaves.
  ~semaphore();
  semaphore(const semaphore&) = delete;
  semaphore& operator=(const semaphore&) = delete;

  // Counts up and wakes at most one waiter.
  void signal();
  // Waits until a signal is there or `ms` milliseconds passed, the limit
  // taken as unsigned (so -1 is about 49.7 days). Returns 2 when it consumed
  // a signal, 1 on time-out, 0 on another error of the condition wait.
  int wait(int ms);
  // Waits without limit and consumes a signal. Returns 2, or 0 when a
  // condition wait reported an error on the way (the signal is still
  // consumed).
  int wait();

 private:
  pthread_cond_t cond;
  pthread_mutex_t lock;
  int count = 0;
  int waiters = 0;  // threads inside wait, under `lock`
};
