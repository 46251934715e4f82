// Call park, pickup and intercept on calls rows. A parked call is a calls
// row in state "park" whose ivr_user is the orbit account. Rows and
// accounts are row numbers, 0 for none. No state of their own; application
// event thread, ctrl_run_mutex held.
#pragma once

#include "callcontrol/permission_lists.h"
#include "foundation/str.h"

// Of the rows whose extension is the account, the highest one that is not
// excluded; 0 when none.
int find_other_call(int account, int excluded);
// The other side of the row: the call its reference names; for a primary,
// its first leg (lowest row), which becomes its reference while every leg
// loses its reference and the further legs end (487). 0 when none.
int call_partner(int row);
// Finds the other side of the row (its reference's call, else a row that
// references it) and sets own to the one of the two whose extension is the
// account and other to the remaining one; when neither is the account's
// both stay as they were and "Could not find a call that matches extension
// %s" is logged (category 3, level 5).
void split_call_pair(int account, int row, int& own, int& other);

// Parks the other side of the account's call (not the excluded row) on the
// named orbit, on the first free orbit of the extension's orbits list, or
// on the extension itself: the own leg ends (487), the other leg loses its
// reference and becomes "park" with the orbit in ivr_user and no type, and
// the domain's park_reminder (seconds) arms the timer "park_reminder" with
// the parker as its argument. Returns the orbit, 0 (logged) when nothing
// was parked.
int park_call(int account, int excluded, const str& orbit);
// The reminder of the parked call: the parker's phones ring through the
// attendant when the parker can be rung, else the timer is armed again for
// 20 s (logged either way).
void park_reminder(int call_row, int parker);
// The parked call the account retrieves: on the named orbit (else an IVR
// node call of that account), on the extension's orbits in order, or on
// the extension itself and then anywhere in its domain. 0 when none.
int find_parked_call(int caller, int call_row, const str& orbit);

// The ringing call of the named account that the account may pick up (its
// dialog_subscribe must admit the account), by the target's type; 0
// (logged) when none. The picking call's row is never returned.
int directed_pickup(int account, int call_row, const str& target);
// The first call found by directed_pickup over the extension's pickups
// list; without a list, the first ringing hunt, attendant or queue call of
// its domain. 0 (logged "Undirected call pickup failed") when none.
int undirected_pickup(int account, int call_row);

// Sets up the intercept of the own call into the target call in the mode
// "barge" (all three hear each other), "teach" (only the target hears the
// interceptor) or any other (listen: the interceptor hears both); true when
// done, false (logged) when the target has not exactly one other leg.
bool intercept_call(int target_row, int own_row, const str& mode);
