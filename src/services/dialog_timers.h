// Named dialog timers of a call: one per name; when one fires its name and
// companion text come back to the service of the call.
#pragma once

#include "foundation/str.h"

// Arms the timer of that name on the call for the seconds (SetDialogTimeout
// with the seconds x 1000, an empty companion text), replacing one of the
// same name. Application event thread, ctrl_run_mutex held.
void set_call_timeout(const str& call_id, int seconds, const str& name);
