// How often one source address may fill the log with lines about messages
// that were dropped: at most drop_log_lines per drop_log_window_s seconds;
// the first line refused in a window says that more are left out. The
// sources are kept in a bounded table (drop_log_sources); when it is full
// the windows that ended are swept, and if none did the table starts over.
#pragma once

#include "foundation/clock.h"
#include "foundation/str.h"

constexpr int drop_log_lines = 10;
constexpr int drop_log_window_s = 60;
constexpr int drop_log_sources = 4096;

enum drop_log_verdict {
  drop_log_write,     // write the line
  drop_log_announce,  // the first one over the limit: say so instead
  drop_log_silent,    // write nothing
};

// Counts one drop line of the source address (raw bytes) at now and tells
// what to log. Takes its own lock; any thread.
drop_log_verdict drop_log_check(const str& source_address,
                                rtimestamp now = rtimestamp::now());

// Forgets every source. For tests.
void drop_log_reset();
