// CO lines of trunks.
#pragma once

// Frees the CO line whose call column holds that calls row and refreshes its
// lamps; nothing when there is none.
void release_co_line(int call_row);

// Releases every seized line whose seizure is older than allowed. Run by the
// keep-alive timer. Caller holds ctrl_run_mutex.
void co_lines_expire_all();
