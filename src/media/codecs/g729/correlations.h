// The impulse-response correlations of the fixed-codebook search.
#pragma once

#include <cstdint>

#include "media/codecs/g729/tables.h"

namespace g729 {

// Views into the rr_size array: per track the energies (8 each), then the
// cross terms of each pair of tracks (64 each).
struct rr_layout {
  explicit rr_layout(int16_t *rr);
  int16_t *i0i0, *i1i1, *i2i2, *i3i3, *i4i4;
  int16_t *i0i1, *i0i2, *i0i3, *i0i4;
  int16_t *i1i2, *i1i3, *i1i4;
  int16_t *i2i3, *i2i4;
};

// Fills rr (rr_size words) from the impulse response h (Q12), scaled for
// precision.
void cor_h(const int16_t *h, int16_t *rr);

}  // namespace g729
