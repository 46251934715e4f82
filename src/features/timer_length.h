// Timer lengths from configuration rows, read safely: whole seconds of a
// decimal text, kept between 0 and one day.
#pragma once

#include "foundation/str.h"

// The longest timer a row may ask for, in seconds.
constexpr int longest_row_timer_s = 86400;

// True when the text is a number (blanks, an optional "-", at least one
// digit, then only blanks); seconds is then its value held to 0 ..
// longest_row_timer_s (no overflow for any length of digits).
bool row_timer_seconds(const str& text, int& seconds);
