// Queries of the stored registrations for the services: the live devices of
// an account, forwarding targets; deleting rows. Expired rows are deleted as
// they are met. Callers hold ctrl_run_mutex.
#pragma once

#include <set>

#include "foundation/clock.h"
#include "foundation/str.h"

// The account an extension forwards to by its cfr column (an account of its
// own domain); the account itself when it is not an extension, cfr is empty
// or names no account there.
int cfr_target(int account);
// The first extension account of the domain whose cfr equals the name, in
// ascending extensions row order; 0 when none.
int extension_by_cfr(int domain, const str& name);
// True for a row without date; a row whose date lies in the past (whole
// seconds, rounded) is deleted and false.
bool registration_is_valid(int row, rtimestamp now);
// The live registrations rows of the account for the event (empty: plain
// registrations), its own and those that regidx lists for it, ascending.
std::set<int> user_registrations(int account, const str& event);
// Sends the extension's password to the core (SetPassword) for every valid
// registration whose tuser is the account, whatever its event, ascending.
void for_each_valid_registration(int account);
// Deletes every registration whose tuser is the account.
void remove_user_registrations(int account);
// Deletes the regidx rows that point to the registrations row, then the row.
void delete_registration(int row);
// delete_registration for every registrations row whose column equals the
// value.
void delete_registrations(const str& column, const str& value);
