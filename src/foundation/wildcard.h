// Wildcard patterns of account number and name lists.
#pragma once

#include "foundation/str.h"

// True when the whole text matches the whole pattern: "?" one byte, "*" any
// run, "$" one dial character (0-9 # * + -), "%" any run of dial characters,
// "[...]" one byte of a class with ranges (no negation), "\c" the byte c, any
// other byte itself (case-sensitive). A malformed pattern (unclosed "[", empty
// class, descending range) does not match.
bool wildcard_match(const str& text, const str& pattern);
