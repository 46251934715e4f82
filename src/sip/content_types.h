// Content types that decide how the system treats a request.
#pragma once

#include "foundation/str.h"

// True when the first word of the Content-Type text (up to ";", a blank, a
// tab, CR or LF) is "x-pbx-config" in any letter case: a configuration
// message. Core and application decide with this one rule. Pure.
bool is_configuration_type(const str& type);
