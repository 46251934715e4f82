// Ring tones as outgoing INVITEs carry them: per ring tone name, the vendor
// entries of the ring tone file in file order (provisioning reads the file).
#pragma once

#include <map>
#include <vector>

#include "foundation/str.h"

// One vendor entry of a ring tone.
struct ringtone_entry {
  str ua;     // user-agent pattern (regular expression), empty for any
  str type;   // "call-info" gives a Call-Info header, anything else Alert-Info
  str value;  // header value, may hold {from-uri} and {to-uri}
};

// Ring tones by name.
typedef std::map<str, std::vector<ringtone_entry>> ringtone_table;
