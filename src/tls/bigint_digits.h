// Magnitude routines on little-endian arrays of 31-bit digits, shared by the
// bigint sources. Counts are digit counts; results are not clamped unless
// said. Internal to src/tls.
#pragma once

#include <cstdint>

#include "tls/bigint.h"

namespace bigint_digits {

constexpr uint32_t mask = bigint_digit_mask;

// Digit count without zero top digits.
inline int clamp(const uint32_t* a, int n) {
  while (n > 0 && a[n - 1] == 0) n--;
  return n;
}

// -1, 0, 1 by magnitude of two clamped arrays.
int compare(const uint32_t* a, int an, const uint32_t* b, int bn);
// out := a + b; max(an, bn) + 1 digits written; out may be a or b.
int add(const uint32_t* a, int an, const uint32_t* b, int bn, uint32_t* out);
// out := a - b for a >= b; an digits written; out may be a or b.
int sub(const uint32_t* a, int an, const uint32_t* b, int bn, uint32_t* out);
// out := a b; an + bn digits written; out must be neither a nor b.
void mul(const uint32_t* a, int an, const uint32_t* b, int bn, uint32_t* out);
// out := a^2; 2 an digits written; out must not be a.
void sqr(const uint32_t* a, int an, uint32_t* out);
// Long division of clamped a by clamped b (bn >= 1): q gets an - bn + 1
// digits (when an >= bn), r gets bn digits. q and r must not overlap the
// operands. Returns nothing; counts are the caller's to clamp.
void divmod(const uint32_t* a, int an, const uint32_t* b, int bn, uint32_t* q,
            uint32_t* r);

// Stores n digits into c with a sign, clamping and keeping the record's
// invariants (digits above the new count zeroed up to the old one). d may be
// c.digits. n must be within the capacity.
void store(bigint& c, const uint32_t* d, int n, int sign);

}  // namespace bigint_digits
