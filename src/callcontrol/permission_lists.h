// The permission lists of extensions: the extension columns barge, teach,
// listen, picom, predir and disturb hold blank-separated wildcard patterns
// of the accounts the extension may act on. ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

// True when the account's list in the extension column is exactly "*", or
// one of its blank-separated words is "*" or matches the primary alias of
// the other account (wildcard_match). An empty list admits no one.
bool account_in_list(int account, int other, const str& column);
