// Ring tones of the ring tone file, as the call legs read them.
#pragma once

#include <map>
#include <vector>

#include "foundation/str.h"

// One vendor entry of a ring tone, in file order.
struct ringtone_entry {
  str ua;     // user-agent pattern (regular expression), empty for any
  str type;   // "call-info" gives a Call-Info header, anything else Alert-Info
  str value;  // header value, may hold {from-uri} and {to-uri}
};

// Ring tones by name.
extern std::map<str, std::vector<ringtone_entry>> ringtone_entries;

// text with each name in braces replaced by the map's value for the
// lower-cased name; names missing from the map are dropped.
str substitute_braces(const str& text, const std::map<str, str>& map);
