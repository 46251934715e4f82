// CO lines of trunks: each colines row is one line; its call column holds
// the calls row that uses it. Changes stay in memory: the row file is not
// rewritten. Callers hold ctrl_run_mutex.
#pragma once

#include "foundation/str.h"

// Binds the line to the call: user and ts emptied, call set to the calls
// row, and the lamps of the line's account (the "colines" users row of that
// id) refreshed.
void co_line_seize(int line, int call_row);

// Frees the CO line whose call column holds that calls row (user and ts are
// kept) and refreshes its lamps; nothing when there is none.
void release_co_line(int call_row);

// Releases every seized line whose seizure is older than allowed. Run by the
// keep-alive timer. Caller holds ctrl_run_mutex.
void co_lines_expire_all();

// A CO line of the trunk for a call: true with line 0 when the trunk has no
// CO lines; true with the line seized by the seizing account (0: none) when
// there is one; else true with the first free line whose type differs from
// the excluded type; false when none is free.
bool co_line_allocate(int trunk, const str& excluded_type, int& line,
                      int seizing_account);
