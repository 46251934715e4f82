// The number rules of call control: the global form of telephone numbers
// ("+", country code, national number). to_global_number (config) reaches
// them through global_number_formatter, which the start-up sets.
#pragma once

#include "foundation/str.h"

// Builds the global form of a number from a country code, an area code (its
// leading "0" already dropped) and the number.
str format_global_number(const str& country_code, const str& area_code,
                         const str& number);

// A "+" number of 6 or more characters in the form dialled within the
// domain; anything else unchanged.
str to_local_number(int domain, const str& number);
