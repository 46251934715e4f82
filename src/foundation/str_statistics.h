// The statistics line of the string block allocator.
#pragma once

#include "foundation/str.h"

// "<total>:" then " <capacity>/<taken>" for each class, then " <large
// blocks in use>"; total is the sum of capacity times taken. No line end.
// Takes the pool lock itself: call it without holding it.
str allocator_statistics();
