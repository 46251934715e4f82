// Url-encoding of text and decoding of url-encoded request data.
#pragma once

#include "foundation/str.h"

// The value of one digit of a "%" escape: 0-9, a-f and A-F give 0 to 15,
// any other byte 32.
int hex_escape_digit(unsigned char c);

// Url-encoded form data as lines of name, colon and value: "+" becomes a
// space, "&" a line feed, "=" a colon, and "%" followed by at least two more
// bytes the byte (16 * X + Y) mod 256 of the two digits (see
// hex_escape_digit), which are skipped; a decoded "&" or "=" stays as it is.
// A "%" near the end is copied.
str decode_form_data(const str& text);

// "a"-"z", "A"-"Z", "0"-"9", "_", "." and "-" are copied, a space becomes
// "+", every other byte "%" and two lower-case hex digits.
str url_encode(const str& text);
