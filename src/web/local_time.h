// Time stamps of the tables as local date and time.
#pragma once

#include "foundation/str.h"

// A time stamp (seconds, optionally a point and milliseconds) as the local
// date and time in the named zone: "YYYY/MM/DD hh:mm:ss" (two digits for
// every field but the year). Empty for an empty stamp.
str format_local_time(const str& stamp, const str& zone);
