#include "media/codecs/g729/basic_ops.h"

#include "media/codecs/g729/tables.h"

namespace g729 {

int Overflow = 0;

int16_t div_s(int16_t num, int16_t den) {
  if (num > den || num < 0 || den <= 0) return 0;
  if (num == 0) return 0;
  if (num == den) return max_16;
  int32_t n = num;
  int32_t d = den;
  int16_t out = 0;
  for (int i = 0; i < 15; ++i) {
    out = static_cast<int16_t>(out << 1);
    n <<= 1;
    if (n >= d) {
      n = L_sub(n, d);
      out = add(out, 1);
    }
  }
  return out;
}

int32_t Div_32(int32_t num, int16_t den_hi, int16_t den_lo) {
  int16_t approx = div_s(0x3fff, den_hi);  // 1 / den_hi in Q14
  int32_t t = Mpy_32_16(den_hi, den_lo, approx);
  t = L_sub(max_32, t);
  int16_t hi, lo;
  L_Extract(t, &hi, &lo);
  t = Mpy_32_16(hi, lo, approx);  // 1 / den in Q29
  L_Extract(t, &hi, &lo);
  int16_t n_hi, n_lo;
  L_Extract(num, &n_hi, &n_lo);
  t = Mpy_32(n_hi, n_lo, hi, lo);
  return L_shl(t, 2);
}

int32_t Pow2(int16_t exponent, int16_t fraction) {
  int32_t x = L_mult(fraction, 32);
  int16_t i = extract_h(x);
  x = L_shr(x, 1);
  int16_t a = static_cast<int16_t>(extract_l(x) & 0x7fff);
  x = L_deposit_h(tab_pow[i]);
  int16_t t = sub(tab_pow[i], tab_pow[i + 1]);
  x = L_msu(x, t, a);
  return L_shr_r(x, sub(30, exponent));
}

void Log2(int32_t x, int16_t* exponent, int16_t* fraction) {
  if (x <= 0) {
    *exponent = 0;
    *fraction = 0;
    return;
  }
  int16_t e = norm_l(x);
  x = L_shl(x, e);
  *exponent = sub(30, e);
  x = L_shr(x, 9);
  int16_t i = extract_h(x);
  x = L_shr(x, 1);
  int16_t a = static_cast<int16_t>(extract_l(x) & 0x7fff);
  i = sub(i, 32);
  int32_t y = L_deposit_h(tab_log[i]);
  int16_t t = sub(tab_log[i], tab_log[i + 1]);
  y = L_msu(y, t, a);
  *fraction = extract_h(y);
}

int32_t Inv_sqrt(int32_t x) {
  if (x <= 0) return 0x3fffffff;
  int16_t e = norm_l(x);
  x = L_shl(x, e);
  e = sub(30, e);
  if ((e & 1) == 0) x = L_shr(x, 1);
  e = add(shr(e, 1), 1);
  x = L_shr(x, 9);
  int16_t i = extract_h(x);
  x = L_shr(x, 1);
  int16_t a = static_cast<int16_t>(extract_l(x) & 0x7fff);
  i = sub(i, 16);
  int32_t y = L_deposit_h(tab_sqr[i]);
  int16_t t = sub(tab_sqr[i], tab_sqr[i + 1]);
  y = L_msu(y, t, a);
  return L_shr(y, e);
}

}  // namespace g729
