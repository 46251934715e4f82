// The night-service walk of the group services (queues, hunt groups): the
// parallel blank-separated lists of conditions (flag) and destinations
// (night), tested pair by pair. ctrl_run_mutex held.
#pragma once

#include <functional>

#include "foundation/str.h"

// Tests the pairs in order and stops at the first pair with an empty word
// on either side. A condition word is first handed to keyword (which
// returns 1 active, 0 inactive, -1 no keyword); otherwise it names a
// service-flag account of the domain, active when its state is "true"; any
// other account (or none) logs "<prefix>Account %s is not a Service Flag"
// (category 3, level 3) and counts as inactive. Returns true with the
// destination (cleaned with clean_phone_number) of the first active pair.
bool night_service_walk(int domain, const str& flags, const str& nights,
                        const char* prefix,
                        const std::function<int(const str&)>& keyword,
                        str& destination);
