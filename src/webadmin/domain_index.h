// Per domain, its account names in byte order, and the binding of the
// domain's phone buttons to the accounts they name. Derived data, never
// stored; everything here runs under ctrl_run_mutex (no lock of its own).
#pragma once

#include <map>
#include <vector>

// Domain row to that domain's user_alias rows ordered by name (unsigned
// byte order, a prefix first); of two rows with one name only the higher.
extern std::map<int, std::vector<int>> domain_account_index;

// Rebuilds the domain's entry of the account index.
void rebuild_domain_index(int domain);
// Empties the index, then rebuilds every domain's entry and button targets.
void rebuild_domain_indexes();
// Sets user of every button of the domain's button profiles to the account
// its parameter names in the domain ("0" when none), each write saved.
void resolve_button_extensions(int domain);

// Between these two calls (they nest) rebuild_domain_index and
// resolve_button_extensions do nothing: an operation that removes many
// names at once rebuilds once at its end instead of once per name.
void defer_domain_indexes();
void resume_domain_indexes();

// The domain's user_alias rows in name order (empty for an unknown domain).
// The reference lives until the next rebuild.
const std::vector<int>& domain_account_rows(int domain);
// The number of rows listed for the domain.
int domain_account_count(int domain);
// The 0-based position of the user_alias row in its domain's list, -1 when
// it is not listed.
int domain_account_position(int domain, int alias);
