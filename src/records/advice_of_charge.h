// The advice-of-charge text sent during a charged call. No state; any
// thread.
#pragma once

#include "foundation/str.h"

// "charging;type=active;charging-info=currency;amount=%lld" and, for a cost
// with d = 1 to 6 fraction digits, ";multiplier=" 10^-d written out; the
// amount is the cost in units of 10^-d. A cost with more than six fraction
// digits is rounded up to six, so the advice never shows less than was
// charged. A leading "-" makes the amount negative; a text without digits is
// 0.
str aoc_charging_header(const str& cost);
