// Facts about the running process that the start-up sets once and every
// subsystem may read (without a lock: they do not change afterwards).
#pragma once

#include <atomic>

#include "foundation/clock.h"

// The moment of the start on the steady clock (durations since the start:
// uptime, the music-on-hold file position); zero until set.
extern rtimestamp start_time;
// The wall-clock copy of the same moment, for display.
extern time_ms start_wall_time;

// Set by --flash: the WAV cache keeps every loaded file after its last
// release.
extern bool flash_operation;

// Set once when the stop begins (SIGTERM or SIGINT): new calls and
// registrations are refused from then on. Any thread, no lock.
extern std::atomic<bool> server_stopping;
