// Dial by name: the extensions of a domain whose first or last name, keyed
// on a telephone keypad, starts with the keys a caller entered. Only reads
// the configuration; ctrl_run_mutex held.
#pragma once

#include <map>

#include "foundation/str.h"

// One keypad digit per byte of the text: letters (either case) give the
// key that carries them, the digits 0 and 2 to 9 stay, anything else (the
// 1, blanks, punctuation, bytes above 127) gives "1". The result has the
// length of the text.
str name_to_keypad_digits(const str& text);

// Every extension account of the domain, in ascending row order, whose
// first name (first_name), else last name (display_name), lower-cased and
// in keypad digits, starts with the keys; each mapped to the keypad form of
// the name that matched. An account whose primary alias is a word of the
// attendants row's excluded column is left out. config is an attendants
// row (0: nothing is excluded).
std::map<int, str> attendant_name_search(int config, int domain,
                                         const str& keys);

// The account numbers of the map in ascending order, decimal, separated by
// single blanks; empty for an empty map.
str join_account_ids(const std::map<int, str>& matches);
