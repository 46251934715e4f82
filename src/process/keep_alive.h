// The application's periodic jobs on http_thread_queue: the keep-alive timer
// and the 3-second load sampling.
#pragma once

#include "foundation/timeout.h"

// Seconds from the start of the main loop to the first keep-alive run.
constexpr int keep_alive_first_seconds = 10;
// Seconds between two load samples.
constexpr int cpu_sample_seconds = 3;

// The keep-alive job and the sampling job (idle until started).
extern timeout keep_alive_job;
extern timeout cpu_sample_job;

// One keep-alive run (ctrl_run_mutex held, on the application event thread):
// the service-flag clock pass, whose result it keeps; the usage samples of
// the system, of every trunk and of the registrations; the due wake-up
// calls; the expiry of CO-line seizures; then it schedules itself again after
// the seconds that the clock pass returned (kept within 1 to 15).
void keep_alive_timer();

// The usage samples of one keep-alive run at the given wall-clock time: the
// rows of calls and those with an empty reference, for the system (empty
// trunk name) and for every named trunk (its rows of calls), and the rows of
// registrations and those with an empty event. Caller holds ctrl_run_mutex.
void usage_samples(time_ms now);

// Schedules the first keep-alive run keep_alive_first_seconds ahead.
void keep_alive_start();

// Starts the sampling job: cpu_sample every cpu_sample_seconds.
void cpu_sampling_start();
