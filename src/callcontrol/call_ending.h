// Ending call legs: the core is told to end a leg with a status code, its
// calls row goes, and what the row held is undone (a CO line, the busy state
// of its extension and service account, a TAPI line); whole trees of legs
// end together, and rows that outlived any possible call are swept away.
//
// Everything here runs on application threads holding ctrl_run_mutex.
// hangup_call deletes rows, its own and expired ones: a loop that ends legs
// works on a copied row set and checks that each row still exists.
#pragma once

#include "foundation/str.h"

// Ends one leg: SetDialogState for its key with the code and reason (a code
// above 1000 goes to the core unchanged: the code less 1000, completed
// elsewhere), nothing to play, loop, alert and DTMF analysis off, no
// conference; the calling-card report; the row deleted and its CO line
// freed; its extension's lamps refreshed and, once no other row names that
// extension, its avail stamped; the TAPI change; the service account
// refreshed (an "acd" call also rebuilds the group's queue); then
// expire_stale_calls. A row without an id (0, or gone) does nothing, so
// ending a leg twice is harmless.
void hangup_call(int row, int code, const str& reason);

// hangup_call of the row whose id is the key; nothing when there is none.
void hangup_call_of_key(const str& key, int code, const str& reason);

// ClearDialogTimeout for the key, then ends with 487 "Request Terminated"
// every leg that references it: a bare Call-ID (nothing after "#") ends the
// legs whose reference, cut at "#", equals it; a key with a tag only the
// exact matches.
void hangup_referencing_calls(const str& call_id);

// hangup_referencing_calls of the row's key, then the row itself with 487
// "Request Terminated"; nothing when the row has no id.
void hangup_call_tree(int row);

// True for "connected", "holding", "onhold" and "park".
bool is_active_call_state(const str& state);

// Removes every row whose start is older than max_call_duration plus 600 s
// (28,800 s when that setting is below 1): a primary row whose statistics
// run gets its record written first (call_set_stat_state with the empty
// state), the core is sent SetDialogState 487 "Request Terminated" for the
// key, "Removing expired call" is logged (category 0, level 0) with the dump
// as extra text, the row and its CO line go, and the dump is written to
// "expired-<row>.txt" (thirteen "Name: value" lines ended by CR LF).
void expire_stale_calls();

// The stop of the server: every call ends as a hang-up by the system would
// end it. Each primary row goes through handle_hangup of its key (its
// service finishes: a message is kept, a record written), then every row
// still there gets its record (a primary row whose statistics run) and
// hangup_call_tree. The core sends the BYEs. Returns the number of primary
// rows there were. Caller holds ctrl_run_mutex.
int end_every_call();
