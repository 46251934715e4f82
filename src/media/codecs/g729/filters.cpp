#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "media/codecs/g729/basic_ops.h"
#include "media/codecs/g729/dsp.h"
#include "media/codecs/g729/fast_sums.h"
#include "media/codecs/g729/g729.h"

namespace g729 {

void copy16(const int16_t* from, int16_t* to, int n) {
  std::memmove(to, from, n * sizeof(int16_t));
}

void zero16(int16_t* x, int n) {
  for (int i = 0; i < n; ++i) x[i] = 0;
}

void syn_filt(const int16_t* a, const int16_t* x, int16_t* y, int n,
              int16_t* mem, bool update) {
  int16_t tmp[order + 100];
  int16_t* yy = tmp;
  for (int i = 0; i < order; ++i) *yy++ = mem[i];
  // While 2 * (|x a0| + largest output * sum |a1..a10|) fits, no partial
  // sum can saturate and the plain sum is exact.
  int32_t taps = 0;
  for (int j = 1; j <= order; ++j) taps += std::abs(a[j]);
  int32_t largest = 0;
  for (int j = 0; j < order; ++j)
    largest = std::max(largest, std::abs(static_cast<int32_t>(mem[j])));
  if (2 * 32768 * static_cast<int64_t>(std::abs(a[0]) + taps) <= max_32) {
    // No 16-bit input or output can reach the limit: plain sums throughout.
    for (int i = 0; i < n; ++i) {
      int32_t s = static_cast<int32_t>(x[i]) * a[0];
      for (int j = 1; j <= order; ++j) s -= static_cast<int32_t>(a[j]) * yy[-j];
      *yy++ = round16(L_shl(2 * s, 3));
    }
  } else {
    for (int i = 0; i < n; ++i) {
      int64_t bound = std::abs(static_cast<int32_t>(x[i]) * a[0]) +
                      static_cast<int64_t>(largest) * taps;
      int32_t s;
      if (2 * bound <= max_32) {
        s = static_cast<int32_t>(x[i]) * a[0];
        for (int j = 1; j <= order; ++j)
          s -= static_cast<int32_t>(a[j]) * yy[-j];
        s *= 2;
      } else {  // may saturate on the way: the operators' own order
        s = L_mult(x[i], a[0]);
        for (int j = 1; j <= order; ++j) s = L_msu(s, a[j], yy[-j]);
      }
      s = L_shl(s, 3);
      *yy = round16(s);
      largest = std::max(largest, std::abs(static_cast<int32_t>(*yy)));
      ++yy;
    }
  }
  for (int i = 0; i < n; ++i) y[i] = tmp[i + order];
  if (update)
    for (int i = 0; i < order; ++i) mem[i] = y[n - order + i];
}

void residu(const int16_t* a, const int16_t* x, int16_t* y, int n) {
  // While 2 * largest input * sum |a| fits, no partial sum can saturate.
  int32_t taps = 0;
  for (int j = 0; j <= order; ++j) taps += std::abs(a[j]);
  int32_t largest = 0;
  for (int i = -order; i < n; ++i)
    largest = std::max(largest, std::abs(static_cast<int32_t>(x[i])));
  bool plain = 2 * static_cast<int64_t>(largest) * taps <= max_32;
  for (int i = 0; i < n; ++i) {
    int32_t s;
    if (plain) {
      s = 0;
      for (int j = 0; j <= order; ++j)
        s += static_cast<int32_t>(a[j]) * x[i - j];
      s *= 2;
    } else {
      s = mac_chain_reversed(0, a, &x[i], order_1);
    }
    s = L_shl(s, 3);
    y[i] = round16(s);
  }
}

void weight_az(const int16_t* a, int16_t gamma, int16_t* ap) {
  ap[0] = a[0];
  int16_t fac = gamma;
  for (int i = 1; i < order; ++i) {
    ap[i] = round16(L_mult(a[i], fac));
    fac = round16(L_mult(fac, gamma));
  }
  ap[order] = round16(L_mult(a[order], fac));
}

}  // namespace g729

using namespace g729;

namespace {

// a1 * y[-1] + a2 * y[-2] (double precision, as Mpy_32_16 and L_add) plus
// b0 x0 + b1 x1 + b2 x2 (as L_mac) of a second-order high-pass filter. The
// feedback part cannot saturate (lo words are below 2^15 and |a1| + |a2|
// below 2^15); the three products are added in 64 bits and fall back to
// the saturating chain only when a partial sum leaves 32 bits.
int32_t high_pass(int16_t y1_hi, int16_t y1_lo, int16_t y2_hi, int16_t y2_lo,
                  const int16_t* a, const int16_t* b, int16_t x0, int16_t x1,
                  int16_t x2) {
  int32_t t = 2 * (static_cast<int32_t>(y1_hi) * a[1] +
                   ((static_cast<int32_t>(y1_lo) * a[1]) >> 15)) +
              2 * (static_cast<int32_t>(y2_hi) * a[2] +
                   ((static_cast<int32_t>(y2_lo) * a[2]) >> 15));
  int64_t p1 = t + 2 * static_cast<int64_t>(x0) * b[0];
  int64_t p2 = p1 + 2 * static_cast<int64_t>(x1) * b[1];
  int64_t p3 = p2 + 2 * static_cast<int64_t>(x2) * b[2];
  if (p1 >= min_32 && p1 <= max_32 && p2 >= min_32 && p2 <= max_32 &&
      p3 >= min_32 && p3 <= max_32)
    return static_cast<int32_t>(p3);
  t = L_mac(t, x0, b[0]);
  t = L_mac(t, x1, b[1]);
  return L_mac(t, x2, b[2]);
}

}  // namespace

void g729_pre_process(int16_t* signal, int count) {
  g729_state& s = *lrcodec_obj;
  for (int i = 0; i < count; ++i) {
    int16_t x2 = s.in_x1;
    s.in_x1 = s.in_x0;
    s.in_x0 = signal[i];
    int32_t t = high_pass(s.in_y1_hi, s.in_y1_lo, s.in_y2_hi, s.in_y2_lo,
                          hp140_a, hp140_b, s.in_x0, s.in_x1, x2);
    t = L_shl(t, 3);
    signal[i] = round16(t);
    s.in_y2_hi = s.in_y1_hi;
    s.in_y2_lo = s.in_y1_lo;
    L_Extract(t, &s.in_y1_hi, &s.in_y1_lo);
  }
}

void g729_post_process(int16_t* signal, int count) {
  g729_state& s = *lrcodec_obj;
  for (int i = 0; i < count; ++i) {
    int16_t x2 = s.out_x1;
    s.out_x1 = s.out_x0;
    s.out_x0 = signal[i];
    int32_t t = high_pass(s.out_y1_hi, s.out_y1_lo, s.out_y2_hi, s.out_y2_lo,
                          hp100_a, hp100_b, s.out_x0, s.out_x1, x2);
    t = L_shl(t, 2);
    signal[i] = round16(L_shl(t, 1));
    s.out_y2_hi = s.out_y1_hi;
    s.out_y2_lo = s.out_y1_lo;
    L_Extract(t, &s.out_y1_hi, &s.out_y1_lo);
  }
}

void g729_pre_process_reset() {
  g729_state& s = *lrcodec_obj;
  s.in_y2_hi = s.in_y2_lo = s.in_y1_hi = s.in_y1_lo = s.in_x0 = s.in_x1 = 0;
}

void g729_post_process_reset() {
  g729_state& s = *lrcodec_obj;
  s.out_y2_hi = s.out_y2_lo = s.out_y1_hi = s.out_y1_lo = 0;
  s.out_x0 = s.out_x1 = 0;
}
