// Usage and load statistics in 6-minute slots.
#pragma once

#include "foundation/clock.h"
#include "foundation/str.h"

// One 3-second sample of the CPU and RTP load. Runs on the application event
// thread with ctrl_run_mutex held.
void cpu_sample();

// Records the two counts for the named trunk (the empty name: the system as a
// whole) in the 6-minute slot of the given time, each keeping the slot's
// maximum.
void trunk_usage_sample(const str& trunk, time_ms time, int count,
                        int second_count);

// Records the registration counts (all rows, rows with an empty event) in the
// slot of the given time, each keeping the slot's maximum.
void total_usage_sample(time_ms time, int total, int other);
