// Element names of bus and SOAP messages.
#pragma once

#include "foundation/str.h"

// The local name of an element name: the part after the first ":" (field 1
// split at ":"), or the whole name when that part is empty. "qmx:Reset" gives
// "Reset", "Reset" gives "Reset".
str soap_local_name(const str& name);
