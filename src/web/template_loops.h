// Loops of the templates and the named conditions of the pages.
#pragma once

#include <map>

#include "config/table.h"
#include "foundation/str.h"

class http_request;

// One address-book match: the five values a loop row shows.
struct adrbook_match {
  str first_name, last_name, name, number, display;
};
typedef std::map<str, adrbook_match> adrbook_matches;

// Runs {loop start TYPE [COUNT]}: expands body once per visited row after
// setting that row's session variables. Types "adrbook" (default count 20)
// and "missed" (25). Without a session nothing happens; another type logs
// "Unknown loop type %s" (5, 3). Caller holds ctrl_run_mutex.
void run_template_loop(http_request& request, const str& arguments,
                       const str& body, const str& page);

// The keypad digits of the text: 2..9 for the letters of their keys (either
// case), 0 for every other byte; one digit per byte.
str keypad_digits(const str& text);

// Adds the address-book rows of `rows` (ascending, at most `limit` stored)
// whose first or last name begins with the keypad digits; rows without
// names or number are skipped. The key is "last first number".
void collect_adrbook_matches(adrbook_matches& matches, const row_set& rows,
                             const str& digits, int limit);

// The named conditions of the pages ("root", "localhost", "oem",
// "email_global", "passedit", "trunks", "dialplans", "accounts", "linux",
// "windows", "filelog"); any other word is false.
bool evaluate_condition(http_request& request, const str& condition);
