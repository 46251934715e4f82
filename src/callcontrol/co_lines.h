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

// Releases the line's seizure (release_line) when it is older than the
// setting seize_timeout (whole seconds, half a second rounding up; a
// stamp that does not decode counts as time 0, one ahead of the clock as
// expired); true when it did.
bool co_line_expire(int line);

// Releases every seized line whose seizure is older than allowed. Run by the
// keep-alive timer. Caller holds ctrl_run_mutex.
void co_lines_expire_all();

// A CO line of the trunk for a call: true with line 0 when the trunk has no
// CO lines; true with the line the seizing account (0: none) seized within
// seize_timeout, unless that line is bound to a call; else true with the
// first line (ascending rows) that is free, not seized within
// seize_timeout (an expired seizure is released on the way) and whose type
// differs from the excluded type. None: false, and when the trunk's
// send_email is "true" the e-mail "CO-line allocation failed on trunk %s"
// under email_coline_allocation.
bool co_line_allocate(int trunk, const str& excluded_type, int& line,
                      int seizing_account);

// The trunk's lines as the trunk form edits them: the primary aliases of
// the lines' accounts (with ":" and the type when it has one), separated by
// single spaces, and the first line's dialog_subscribe.
void co_lines_of_trunk(int trunk, str& list, str& subscribe);

// Clears the call of every colines row (start-up: no call survives a
// restart); a row is saved only when its call was set.
void co_lines_clear_calls();
