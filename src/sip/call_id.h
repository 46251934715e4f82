// Keys of the call legs that the system places itself.
#pragma once

#include "foundation/str.h"

// A new leg key: seven lower-case hexadecimal digits, each from a secret
// random value; an eighth, the low four bits of a C-generator value plus a
// process-wide counter (starts at 1, one step per key), so that two keys made
// in a row differ there even when the generator repeats; "@pbx"; "#"; and a
// secret random tag, 0 to 2147483647, in decimal. The text before "#" is the
// SIP Call-ID of the leg, the text after it the leg's From tag. Any thread.
str make_call_id();
