// Button profiles of phones: a button_lists row and its buttons rows. A
// shared profile is named by extensions' profile setting; a private one
// names its owner in its user column. Callers hold ctrl_run_mutex.
#pragma once

#include "foundation/str.h"

// The profile (button_lists row) of the account: the first button_lists row
// whose user is the account, else its extension setting profile as a
// number; 0 for none.
int button_profile_of(int account);

// A new shared profile of the domain with the name, saved at once; returns
// its row, 0 for domain 0 (nothing created).
int create_button_profile(int domain, const str& name);

// A new shared profile with the name and the source's domain, holding a
// saved copy of every buttons row of the source (number, type, parameter,
// user and line) in ascending row order; returns its row, 0 for profile 0.
int copy_button_profile(int profile, const str& name);

// Deletes every buttons row of the profile, then its button_lists row.
// Nothing for profile 0.
void delete_button_profile(int profile);
