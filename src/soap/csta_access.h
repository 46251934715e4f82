// Which accounts and calls a web session may control through the AJAX
// "csta" route: a user (level 2) only its own account and the calls one of
// whose legs is its own, a domain administrator (level 1) the accounts and
// calls of its domain, the system administrator (level 0) everything. A
// null session (a trusted SOAP post) may do everything; a logged-out one
// nothing. Caller holds ctrl_run_mutex.
#pragma once

#include "foundation/str.h"

struct http_session;

// Whether the session may use the account (a users row) as the calling or
// requesting device.
bool csta_session_may_use_account(http_session* session, int account);
// Whether the session may end the call of the calls row: for a user, the
// row, its primary or a leg referencing the primary rings or is the user's
// (extension or ivr_user), or is the user's click-to-dial leg.
bool csta_session_may_clear_call(http_session* session, int row);
// Logs "CSTA: %s not allowed for session of %s" (category 9, level 5) with
// what was refused and the session's account (user@domain).
void csta_log_refusal(http_session* session, const str& what);
