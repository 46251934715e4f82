// Automatic recording of answered calls. ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

// Starts the recording of the call (calls row) for the account when the
// account's column or, failing that, the domain's column asks for it;
// direction is "i" or "o", other_party the user part of the far end. Sets
// the row's rec when a recording starts; nothing when rec is already set.
void start_call_recording(int row, int account, const str& direction,
                          const str& account_column, const str& domain_column,
                          const str& other_party);
