// Queries of the stored registrations for the services: the live devices of
// an account, forwarding targets, the HTML list of an account's
// registrations. Expired rows are deleted as they are met. Callers hold
// ctrl_run_mutex.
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
// The HTML table of the registrations that the account made (fuser):
// column titles t4, t5, t1, t2, t3 and t6 (a check-sync link per row under
// link when t6 is not empty); expired rows are deleted, not listed. Empty
// text when the account made none.
str registrations_html(int account, const str& link, const str& t1,
                       const str& t2, const str& t3, const str& t4,
                       const str& t5, const str& t6);
// Sends the extension's password to the core (SetPassword) for every valid
// registration whose tuser is the account, whatever its event, ascending.
void for_each_valid_registration(int account);
// Deletes every registration whose tuser is the account.
void remove_user_registrations(int account);
