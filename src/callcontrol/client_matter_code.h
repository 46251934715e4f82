// Client matter codes of calls.
#pragma once

#include "foundation/str.h"

// True when the code can become part of a recording's file name: 1 to 32
// characters, each a letter, a digit, "-" or "_".
bool client_matter_code_valid(const str& code);

// Stores the code on the call (its primary row) and gives its recording the
// final file name. ctrl_run_mutex held.
void call_set_cmc(int row, const str& code);
