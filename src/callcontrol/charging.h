// Prepaid charging of a connected call, period by period. ctrl_run_mutex
// held.
#pragma once

#include "foundation/str.h"

// Charges one period of the call: at the connect with the primary row, its
// key, the row's cost so far and first set; at each "tocrg" timer with the
// timer's leg, an empty amount and first clear.
void charge_call(int row, const str& key, const str& amount, bool first);
