// Global form of telephone numbers ("+", country code, national number).
#pragma once

#include "foundation/str.h"

// Builds the global form of a number from a country code, an area code (its
// leading "0" already dropped) and the number.
typedef str (*global_number_format)(const str& country_code,
                                    const str& area_code, const str& number);

// The formatter that to_global_number uses: the number rules of call
// control, set at start-up. By default the number is left as dialled.
extern global_number_format global_number_formatter;

// The global form of a number for a domain (domains row): a number of at most
// 5 characters is returned unchanged; otherwise the domain's country_code and
// area_code (one leading "0" dropped) go with the number to
// global_number_formatter, whose result is returned. Caller holds
// ctrl_run_mutex.
str to_global_number(int domain, const str& number);
