// Multiply-accumulate chains computed in wide arithmetic with the exact
// result (and Overflow effect) of the standard's saturating L_mac loops:
// a chain whose absolute products cannot reach the 32-bit limit cannot
// saturate at any step, so its plain sum is the saturating one; any other
// chain is run through the saturating operators.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "media/codecs/g729/basic_ops.h"

namespace g729 {

// start + sum of L_mult(x[i], y[i]) for i < n, as L_mac does it in order.
inline int32_t mac_chain(int32_t start, const int16_t* x, const int16_t* y,
                         int n) {
  int64_t sum = 0, bound = 0;
  for (int i = 0; i < n; ++i) {
    int32_t p = static_cast<int32_t>(x[i]) * y[i];
    sum += p;
    bound += p < 0 ? -static_cast<int64_t>(p) : p;
  }
  if (2 * bound + std::llabs(start) <= max_32)
    return static_cast<int32_t>(start + 2 * sum);
  int32_t s = start;
  for (int i = 0; i < n; ++i) s = L_mac(s, x[i], y[i]);
  return s;
}

// The same with the second vector read backwards: y[0], y[-1], ...
inline int32_t mac_chain_reversed(int32_t start, const int16_t* x,
                                  const int16_t* y, int n) {
  int64_t sum = 0, bound = 0;
  for (int i = 0; i < n; ++i) {
    int32_t p = static_cast<int32_t>(x[i]) * y[-i];
    sum += p;
    bound += p < 0 ? -static_cast<int64_t>(p) : p;
  }
  if (2 * bound + std::llabs(start) <= max_32)
    return static_cast<int32_t>(start + 2 * sum);
  int32_t s = start;
  for (int i = 0; i < n; ++i) s = L_mac(s, x[i], y[-i]);
  return s;
}

// Plain start + 2 * sum of x[i] * y[i]: only for chains known not to reach
// the 32-bit limit at any step.
inline int32_t plain_chain(int32_t start, const int16_t* x, const int16_t* y,
                           int n) {
  int32_t sum = 0;
  for (int i = 0; i < n; ++i) sum += static_cast<int32_t>(x[i]) * y[i];
  return start + 2 * sum;
}

// Sum of squares in 64 bits.
inline int64_t squares(const int16_t* x, int n) {
  int64_t sum = 0;
  for (int i = 0; i < n; ++i) sum += static_cast<int32_t>(x[i]) * x[i];
  return sum;
}

// start (>= 0) + sum of L_mult(x[i * step], x[i * step]): every term is
// non-negative, so the saturating chain ends at the limit exactly when the
// plain sum passes it.
inline int32_t energy_chain(int32_t start, const int16_t* x, int n,
                            int step = 1) {
  int64_t sum = start;
  for (int i = 0; i < n; ++i) {
    int32_t v = x[i * step];
    sum += 2 * static_cast<int64_t>(v * v);
  }
  if (sum <= max_32) return static_cast<int32_t>(sum);
  Overflow = 1;
  return max_32;
}

// start + sum of L_mult(x[i * 2], y[i * 2]) for i < n.
inline int32_t mac_chain_step2(int32_t start, const int16_t* x,
                               const int16_t* y, int n) {
  int64_t sum = 0, bound = 0;
  for (int i = 0; i < n; ++i) {
    int32_t p = static_cast<int32_t>(x[2 * i]) * y[2 * i];
    sum += p;
    bound += p < 0 ? -static_cast<int64_t>(p) : p;
  }
  if (2 * bound + std::llabs(start) <= max_32)
    return static_cast<int32_t>(start + 2 * sum);
  int32_t s = start;
  for (int i = 0; i < n; ++i) s = L_mac(s, x[2 * i], y[2 * i]);
  return s;
}

}  // namespace g729
