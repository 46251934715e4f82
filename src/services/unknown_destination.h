// Whether an address names something the system can call back. ctrl_run_mutex
// held.
#pragma once

#include "foundation/str.h"

// ADDRESS is an address header value. False when its URI names an account of
// the host's domain (find_domain, no search in other domains) or when its
// user part is a telephone number: an optional leading "+" and digits, at
// least three characters in all. True otherwise, also for an unparsable
// address (empty user part).
bool is_unknown_destination(const str& address);
