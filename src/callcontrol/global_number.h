// The number rules of call control: the global form of telephone numbers
// ("+", country code, national number), the local form a domain dials and
// the form shown to people. to_global_number (config) reaches
// format_global_number through global_number_formatter, which the start-up
// sets. Pure functions of their arguments and the domains row; callers that
// pass a domain hold ctrl_run_mutex.
#pragma once

#include "foundation/str.h"

// Builds the global form of a number from a country code ("1": North
// American rules), an area code (its leading "0" already dropped) and the
// number. A number of at most 5 characters or with anything but digits is
// returned unchanged; so is one that fits no rule, logged (0, 7) "Cannot
// convert number %s into global format".
str format_global_number(const str& country_code, const str& area_code,
                         const str& number);

// The digits of the country code of a global number, from the two digits
// after "+"; 0 for a text of at most 2 characters, one without "+" or one
// whose two characters after "+" are not both digits.
int country_code_length(const str& number);

// A global number in the dialling form of the domain (domains row): the
// national or local form at home, the international prefix ("011" in North
// America, "00" elsewhere) for other countries. A number of at most 5
// characters, one without "+", or a domain without a numeric country code
// gives the number unchanged.
str to_local_number(int domain, const str& number);

// A global number as shown for the domain: "(212)555-1234" in North America,
// "030123" at home elsewhere, "+33-123456" abroad. Unchanged as
// to_local_number.
str format_number(int domain, const str& number);
