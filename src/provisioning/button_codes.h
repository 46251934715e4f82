// Codes that phones send with their buttons.
#pragma once

#include "foundation/str.h"

// Acts on the button code that the To text of a phone's button message
// carries, for the phone of the registrations row (From as sent). Caller
// holds ctrl_run_mutex.
void handle_button_code(int registration, const str& from, const str& to);
