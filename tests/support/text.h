// Test helper: the bytes of a str as a std::string, for comparisons and
// failure messages.
#pragma once

#include <string>

#include "foundation/str.h"

inline std::string s(const str& v) { return std::string(v.data(), v.length()); }
