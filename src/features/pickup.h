// Pickup and park orbits. ctrl_run_mutex held.
#pragma once

#include "callcontrol/permission_lists.h"
#include "foundation/str.h"

// The ringing call of the named account that the account may pick up, else 0.
int directed_pickup(int account, int call_row, const str& target);
// A call ringing in the account's pickup scope, else 0.
int undirected_pickup(int account, int call_row);
// The call parked on the orbit (or on one of the caller's orbits), else 0.
int find_parked_call(int caller, int call_row, const str& orbit);

// The reminder call for the parked call (calls row); argument is the
// reminder's timer text read as a number.
void park_reminder(int call_row, int argument);
