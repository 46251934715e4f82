// The log line of a stand-in: a call into a part of the system that is not
// built yet.
#pragma once

#include <initializer_list>

#include "foundation/str.h"

// Writes "Stand-in NAME: ARG|ARG|..." in the category at level 9 (nothing
// when that level is off). Any thread; takes the log's own lock.
void log_stand_in(int category, const char* name,
                  std::initializer_list<str> args);
// Decimal text of v; "true" / "false".
str stand_in_number(int v);
str stand_in_flag(bool v);
