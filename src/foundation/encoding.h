// Hex and Base64 texts, unsigned numbers as big-endian bytes, and the
// trailing-slash rule for paths. All functions are pure (unix_time_hex also
// reads the clock) and may run on any thread.
#pragma once

#include "foundation/str.h"

// Two hex digits per byte, high nibble first; upper case when upper is
// non-zero, else lower case. Empty input gives an empty result.
str hex_encode(const str& data, int upper);

// Bytes of a hex text, read two digits at a time. The end of the text or a
// NUL byte ends decoding; an odd last digit is dropped; any character that is
// no hex digit makes the result str::null. Empty text gives an empty result.
str hex_decode(const str& text);

// 0..15 for a hex digit of either case, 0 for every other character.
int hex_digit_value(char c);

// The wall clock in whole seconds as 4 big-endian bytes, hex encoded in lower
// case (8 digits).
str unix_time_hex();

// Base64 (RFC 4648 alphabet, "=" fill). Before each 3-byte group, when the
// current line already holds groups_per_line groups, CRLF starts a new line;
// the text never ends with a line break. groups_per_line must be at least 1
// (callers pass 18: 72-character lines). Empty input gives an empty result.
str base64_encode(const str& data, int groups_per_line);

// Bytes of a Base64 text. The first "=" ends decoding; every other byte
// outside the alphabet (line breaks, blanks, anything else) is skipped; bits
// left over at the end are dropped. Never fails.
str base64_decode(const str& text);

// The n low-order bytes of value, most significant first; n of 0 or less
// gives an empty result (bytes beyond the 4 of value are 0).
str uint_to_bytes(unsigned value, int n);

// The text without one final "/" or "\"; any other text unchanged.
str strip_trailing_slash(const str& text);
