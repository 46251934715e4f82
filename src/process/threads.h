// The long-lived threads of the process.
#pragma once

#include <atomic>

// Set by start_threads once the worker threads are created; false during the
// start-up (and in tests that do not set it).
extern std::atomic<bool> threads_running;

// Logs "Starting threads" (category 0, level 5), clears single_thread_mode,
// then creates the long-lived threads with default attributes, in this
// order: the log writer, the SIP network thread, the SIP work-queue thread,
// the RTP thread, the mail thread (fifth), the application event thread, the
// audio file thread, the HTTP client, the SQL client and the maintenance
// thread. Returns the result of the last pthread_create (0 on success).
// Main thread, once.
int start_threads();

// Body of the application event thread: serves http_thread_queue with
// ctrl_run_mutex as its big lock. Never returns.
[[noreturn]] void http_queue_thread();

// Body of the RTP thread: scheduling policy SCHED_RR at the lowest priority
// of that policy ("Set scheduling priority to %d", category 0, level 5, or
// "Could not set scheduling priority", level 0, and it carries on), the AES
// tables once more, then rtp_thread. Never returns.
void rtp_thread_main();
