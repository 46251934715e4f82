// Fixed-point operators of the G.729 Annex A coder: 16-bit words, 32-bit
// accumulators, saturation and the process-wide Overflow flag, with the
// exact results (and Overflow side effects) of the standard's operators.
// No locks: the coder runs under srv_run_mutex only.
#pragma once

#include <cstdint>

namespace g729 {

// Set by the saturating operators on overflow; the 16-bit saturation clears
// it when the result fits. Callers that test it clear it first.
extern int Overflow;

constexpr int16_t max_16 = 32767;
constexpr int16_t min_16 = -32768;
constexpr int32_t max_32 = 0x7fffffff;
constexpr int32_t min_32 = static_cast<int32_t>(0x80000000u);

inline int16_t saturate(int32_t v) {
  if (v > 0x7fff) {
    Overflow = 1;
    return max_16;
  }
  if (v < -0x8000) {
    Overflow = 1;
    return min_16;
  }
  Overflow = 0;
  return static_cast<int16_t>(v);
}

inline int16_t add(int16_t a, int16_t b) {
  return saturate(static_cast<int32_t>(a) + b);
}
inline int16_t sub(int16_t a, int16_t b) {
  return saturate(static_cast<int32_t>(a) - b);
}
inline int16_t abs_s(int16_t a) {
  if (a == min_16) return max_16;
  return a < 0 ? static_cast<int16_t>(-a) : a;
}
inline int16_t negate(int16_t a) {
  return a == min_16 ? max_16 : static_cast<int16_t>(-a);
}
inline int16_t extract_h(int32_t v) { return static_cast<int16_t>(v >> 16); }
inline int16_t extract_l(int32_t v) { return static_cast<int16_t>(v); }

inline int16_t shr(int16_t a, int16_t n);
inline int16_t shl(int16_t a, int16_t n) {
  if (n < 0) return shr(a, static_cast<int16_t>(-n));
  if (n > 15 && a != 0) {
    Overflow = 1;
    return a > 0 ? max_16 : min_16;
  }
  if (n > 15) return 0;
  int32_t r = static_cast<int32_t>(a) * (1 << n);
  if (r != static_cast<int16_t>(r)) {
    Overflow = 1;
    return a > 0 ? max_16 : min_16;
  }
  return static_cast<int16_t>(r);
}
inline int16_t shr(int16_t a, int16_t n) {
  if (n < 0) return shl(a, static_cast<int16_t>(-n));
  if (n >= 15) return a < 0 ? -1 : 0;
  return static_cast<int16_t>(a >> n);
}

inline int16_t mult(int16_t a, int16_t b) {
  int32_t p = (static_cast<int32_t>(a) * b) >> 15;
  return saturate(p);
}

inline int32_t L_mult(int16_t a, int16_t b) {
  int32_t p = static_cast<int32_t>(a) * b;
  if (p != 0x40000000) return p * 2;
  Overflow = 1;
  return max_32;
}

inline int32_t L_add(int32_t a, int32_t b) {
  int32_t r =
      static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
  if (((a ^ b) & min_32) == 0 && ((r ^ a) & min_32) != 0) {
    Overflow = 1;
    return a < 0 ? min_32 : max_32;
  }
  return r;
}
inline int32_t L_sub(int32_t a, int32_t b) {
  int32_t r =
      static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
  if (((a ^ b) & min_32) != 0 && ((r ^ a) & min_32) != 0) {
    Overflow = 1;
    return a < 0 ? min_32 : max_32;
  }
  return r;
}
inline int32_t L_mac(int32_t acc, int16_t a, int16_t b) {
  return L_add(acc, L_mult(a, b));
}
inline int32_t L_msu(int32_t acc, int16_t a, int16_t b) {
  return L_sub(acc, L_mult(a, b));
}
inline int32_t L_negate(int32_t a) { return a == min_32 ? max_32 : -a; }
inline int32_t L_abs(int32_t a) {
  if (a == min_32) return max_32;
  return a < 0 ? -a : a;
}
inline int32_t L_deposit_h(int16_t a) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(a))
                              << 16);
}
inline int32_t L_deposit_l(int16_t a) { return a; }

inline int32_t L_shr(int32_t a, int16_t n);
inline int32_t L_shl(int32_t a, int16_t n) {
  if (n <= 0) return L_shr(a, static_cast<int16_t>(-n));
  // Doubling n times saturates exactly when a lies outside these limits.
  if (n >= 32) {
    if (a == 0) return 0;
    Overflow = 1;
    return a > 0 ? max_32 : min_32;
  }
  if (a > (max_32 >> n)) {
    Overflow = 1;
    return max_32;
  }
  if (a < (min_32 >> n)) {
    Overflow = 1;
    return min_32;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(a) << n);
}
inline int32_t L_shr(int32_t a, int16_t n) {
  if (n < 0) return L_shl(a, static_cast<int16_t>(-n));
  if (n >= 31) return a < 0 ? -1 : 0;
  return a >> n;
}
inline int32_t L_shr_r(int32_t a, int16_t n) {
  if (n > 31) return 0;
  int32_t r = L_shr(a, n);
  if (n > 0 && (a & (static_cast<int32_t>(1) << (n - 1))) != 0) ++r;
  return r;
}
inline int16_t round16(int32_t a) { return extract_h(L_add(a, 0x8000)); }
inline int16_t mult_r(int16_t a, int16_t b) {
  int32_t p = static_cast<int32_t>(a) * b + 0x4000;
  return saturate(p >> 15);
}

inline int16_t norm_s(int16_t a) {
  if (a == 0) return 0;
  if (a == -1) return 15;
  if (a < 0) a = static_cast<int16_t>(~a);
  int16_t n = 0;
  for (; a < 0x4000; ++n) a = static_cast<int16_t>(a << 1);
  return n;
}
inline int16_t norm_l(int32_t a) {
  if (a == 0) return 0;
  if (a == -1) return 31;
  if (a < 0) a = ~a;
  int16_t n = 0;
  for (; a < 0x40000000; ++n) a <<= 1;
  return n;
}

// Fractional division num / den for 0 <= num <= den, den > 0 (Q15); other
// operands give 0 rather than the standard's abort.
int16_t div_s(int16_t num, int16_t den);

// Double-precision format: hi << 16 + lo << 1.
inline void L_Extract(int32_t v, int16_t* hi, int16_t* lo) {
  *hi = extract_h(v);
  *lo = extract_l(L_msu(L_shr(v, 1), *hi, 16384));
}
inline int32_t L_Comp(int16_t hi, int16_t lo) {
  return L_mac(L_deposit_h(hi), lo, 1);
}
inline int32_t Mpy_32(int16_t hi1, int16_t lo1, int16_t hi2, int16_t lo2) {
  int32_t r = L_mult(hi1, hi2);
  r = L_mac(r, mult(hi1, lo2), 1);
  return L_mac(r, mult(lo1, hi2), 1);
}
inline int32_t Mpy_32_16(int16_t hi, int16_t lo, int16_t n) {
  return L_mac(L_mult(hi, n), mult(lo, n), 1);
}
// num / den (Q31) for 0 < num < den, den in double precision, normalised.
int32_t Div_32(int32_t num, int16_t den_hi, int16_t den_lo);

// 2^(exponent.fraction) (fraction Q15), log2 of a positive value as
// exponent and Q15 fraction, 1/sqrt (Q30).
int32_t Pow2(int16_t exponent, int16_t fraction);
void Log2(int32_t x, int16_t* exponent, int16_t* fraction);
int32_t Inv_sqrt(int32_t x);

}  // namespace g729
