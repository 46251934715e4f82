// Money amounts as decimal texts: an optional "-", an integer part and an
// optional "." with fraction digits ("-1.50" is minus one and a half). The
// arithmetic is exact on 64-bit integers for magnitudes up to
// money_amount_limit with up to nine fraction digits; an operand beyond
// that is clamped to it (an integer part to the limit, extra fraction digits
// dropped) with the log line (3, 2) "Money amount %s out of range". A result
// has as many fraction digits as the longer operand and zero has no sign.
// Texts that are no number read as far as their digits go (none: 0).
// No state; any thread.
#pragma once

#include <cstdint>

#include "foundation/str.h"

constexpr int64_t money_amount_limit = 9000000000LL;
constexpr int money_fraction_digits = 9;

// a + b; an empty a gives b and an empty b gives a, unchanged.
str decimal_add(const str& a, const str& b);
// a - b; an empty b gives a unchanged, an empty a reads as 0.
str decimal_sub(const str& a, const str& b);
// Whether a is less than b (an empty text is 0).
bool decimal_less(const str& a, const str& b);
// The amount in units of 10^-9, read and clamped as the operations read it.
int64_t money_units(const str& text);
// Whether the text is a money amount within the limits: blanks, an optional
// "-", at least one digit, optionally "." and one to nine digits, blanks,
// and a magnitude not above money_amount_limit.
bool money_text_valid(const str& text);
