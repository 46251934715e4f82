// Prepaid credit of accounts. ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

// Whether the account's credit (its own, else its domain's) covers the
// amount.
bool credit_sufficient(int account, const str& amount);
