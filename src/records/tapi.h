// Commands of TAPI clients.
#pragma once

#include "foundation/str.h"

// Carries out the command text of the TAPI client of the registrations row:
// its "Action" line names "MakeCall", "Drop" or "CloseCall" (any case);
// other actions do nothing. Caller holds ctrl_run_mutex.
void tapi_action(int registration, const str& command);

// The line-state event of the row's new state to the x-tapi watchers of its
// extension, for the TAPI subscription text.
void tapi_call_state(int call_row, const str& subscription);
