// The cell phone of an extension: which extension a calling number belongs
// to, and whether a call to an extension may ring its cell phone now. Both
// only read the configuration. ctrl_run_mutex held.
#pragma once

#include "callcontrol/cell_lookup.h"  // find_extension_by_cell
#include "foundation/str.h"

// Whether the call (calls row) to the account, whose extensions row is
// extension, may ring its cell phone now. cell and cell_time receive the
// extension's texts in every case. False when either is empty; false when
// the caller (global form of the From's user part) is the account's own
// cell phone (logged at 3, 7); with cell_night "specify" true outside the
// extension's weekly hours (hours_* in the account's time zone); with
// cell_night a number, true when that service flag's state is "false";
// otherwise true.
bool cell_phone_allowed(int row, int domain, int account, int extension,
                        str& cell, str& cell_time);
