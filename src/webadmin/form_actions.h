// The posted-form actions of the administration pages.
#pragma once

#include <map>

#include "foundation/str.h"

class http_request;

// Runs at most one action named by the arguments, then serves the page so
// that it shows the new state. Caller holds ctrl_run_mutex.
void form_action(http_request& request, const str& page,
                 std::map<str, str>& arguments);
