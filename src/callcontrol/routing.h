// Routing a call once its primary leg exists: the redirection count, the
// domain's special codes (call return, redial, intercom, cell phone, speed
// dial, emergency numbers), park orbits, pickup and connect codes, and the
// hand-over to the service of the destination account, a mailbox or the
// outbound-call service. Application event thread, ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

class uri;

// Routes the call of the row (re-entered by the services for every
// redirection; each pass counts one). caller is the calling account or 0;
// destination the destination URI text; to_text the To that goes with it.
// The call may be refused, joined or handed on inside: re-read the row
// afterwards.
void route_call(int caller, int row, const str& destination,
                const str& to_text);

// The most redirections of one call whatever max_loop says: the
// Max-Forwards of a request.
constexpr int most_redirections = 70;
// Counts one redirection in loop; true (logged "Too many redirection loops",
// category 3, level 5) when max_loop (at most most_redirections) is less
// than the count so far.
bool check_redirection_loop(int row);
// The same test without counting: true (logged the same) when max_loop is
// less than the row's loop.
bool redirection_limit_reached(int row);
// True when the number is a special code of the domain: starts with "*";
// equals code_govm, code_wakeup or code_credit; starts with a non-empty
// code_intercom or code_callcell; or is an e911 entry, whose position (from
// 0) goes to emergency_index (left alone otherwise).
bool match_special_code(int domain, const str& number, int& emergency_index);
// "911" or an entry of the domain's e911 list.
bool is_emergency_call(int domain, const str& number);
// Retrieve, pickup and connect codes, else the star-code service.
void route_orbit_code(int row, int caller, int domain, const str& number);
