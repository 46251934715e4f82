// Placeholders between braces in plain text: "{name}", a brace right after
// a backslash being ordinary text. Pure functions, any thread.
#pragma once

#include <map>

#include "foundation/str.h"

// Finds the first complete placeholder: the last unescaped "{" before the
// first unescaped "}" that follows one. On success sets before (the text up
// to that "{"), content (between the braces, trimmed of blanks, tabs, CR and
// LF) and after (the text behind the "}") and returns true; otherwise
// returns false and leaves the three untouched. Backslashes stay in the
// text.
bool find_placeholder(const str& text, str& before, str& content, str& after);

// text with each placeholder replaced by values' entry for its whole
// content lower-cased; a name missing from values is dropped. Escaped and
// unclosed braces stay as written.
str substitute_braces(const str& text, const std::map<str, str>& values);
