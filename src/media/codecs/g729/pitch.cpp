// Pitch: open-loop search, closed-loop fractional search, pitch gain, lag
// coding and decoding, the adaptive-codebook interpolation and the parity.
#include <algorithm>
#include <cstdlib>

#include "media/codecs/g729/basic_ops.h"
#include "media/codecs/g729/dsp.h"
#include "media/codecs/g729/fast_sums.h"
#include "media/codecs/g729/g729.h"

namespace g729 {

namespace {

// Finds the pitch lag, codes it and builds the matching excitation. pitch_ol_fast picks a
// whole-number lag for the frame from the signal's own correlation; pitch_fr3_fast searches a
// range of lags against the target that cor_h_x has filtered backwards, and refines the result to
// thirds of a sample with pred_lt_3. enc_lag3 and dec_lag3 code the first subframe's lag
// absolutely and the other relative to a window around it, so the subframes must be handled in
// order. Signal and excitation pointers need past samples in front of them.
int32_t dot_product(const int16_t* x, const int16_t* y, int n) {
  return mac_chain(0, x, y, n);
}

// Correlation of the frame with itself delayed by t, every other sample.
int32_t half_corr(const int16_t* sig, int t, bool plain) {
  if (!plain) return mac_chain_step2(0, sig, sig - t, frame_size / 2);
  int32_t sum = 0;
  for (int j = 0; j < frame_size; j += 2)
    sum += static_cast<int32_t>(sig[j]) * sig[j - t];
  // The doubling matches the factor 2 that L_mult puts into the saturating chain.
  return 2 * sum;
}

// Best lag in [from, to) by steps, with its normalised correlation.
int16_t best_lag(const int16_t* sig, int from, int to, int step, bool plain,
                 int32_t* max) {
  *max = min_32;
  int16_t best = static_cast<int16_t>(from);
  for (int i = from; i < to; i += step) {
    int32_t sum = half_corr(sig, i, plain);
    // Only a strictly larger sum replaces the best, so the shorter lag wins a tie.
    if (L_sub(sum, *max) > 0) {
      *max = sum;
      best = static_cast<int16_t>(i);
    }
  }
  return best;
}

int16_t normalised(const int16_t* sig, int t, int32_t max) {
  // Starts at 1 so that Inv_sqrt never gets zero on silence. The undelayed frame's energy is
  // common to all lags and is left out.
  int32_t sum = energy_chain(1, sig - t, frame_size / 2, 2);
  sum = Inv_sqrt(sum);
  int16_t max_h, max_l, ener_h, ener_l;
  L_Extract(max, &max_h, &max_l);
  L_Extract(sum, &ener_h, &ener_l);
  return extract_l(Mpy_32(max_h, max_l, ener_h, ener_l));
}

}  // namespace

int16_t pitch_ol_fast(const int16_t* signal) {
  int16_t scaled[frame_size + pitch_max];
  int16_t* scal_sig = &scaled[pitch_max];
  Overflow = 0;
  int32_t sum =
      energy_chain(0, signal - pitch_max, (frame_size + pitch_max + 1) / 2, 2);
  // Overflow means the samples are divided by 8; energy below 2^20 means they are multiplied by 8,
  // which raises it 64 times and gains precision for quiet input.
  if (Overflow == 1) {
    for (int i = -pitch_max; i < frame_size; ++i)
      scal_sig[i] = shr(signal[i], 3);
  } else if (L_sub(sum, 1048576) < 0) {
    for (int i = -pitch_max; i < frame_size; ++i)
      scal_sig[i] = shl(signal[i], 3);
  } else {
    for (int i = -pitch_max; i < frame_size; ++i) scal_sig[i] = signal[i];
  }
  int32_t max;
  // Every correlation chain is bounded by the energy of the whole scaled
  // signal: when twice that fits, plain sums are exact.
  bool plain =
      2 * squares(scal_sig - pitch_max, pitch_max + frame_size) <= max_32;
  int16_t t1 = best_lag(scal_sig, 20, 40, 1, plain, &max);
  int16_t max1 = normalised(scal_sig, t1, max);
  int16_t t2 = best_lag(scal_sig, 40, 80, 1, plain, &max);
  int16_t max2 = normalised(scal_sig, t2, max);
  int16_t t3 = best_lag(scal_sig, 80, 143, 2, plain, &max);
  int16_t i3 = t3;
  // The third range was searched in steps of 2, so both odd neighbours of the winner are tried.
  // Both tests use i3, as t3 may already have moved.
  int32_t s = half_corr(scal_sig, i3 + 1, plain);
  if (L_sub(s, max) > 0) {
    max = s;
    t3 = static_cast<int16_t>(i3 + 1);
  }
  s = half_corr(scal_sig, i3 - 1, plain);
  if (L_sub(s, max) > 0) {
    max = s;
    t3 = static_cast<int16_t>(i3 - 1);
  }
  int16_t max3 = normalised(scal_sig, t3, max);

  // Favours short lags, since a long one may be a multiple of the true period. t2 = 50 with t3 =
  // 102 gives -2, so max2 gains a quarter of max3.
  int16_t i = sub(shl(t2, 1), t3);
  if (sub(abs_s(i), 5) < 0) max2 = add(max2, shr(max3, 2));
  // Now 3 * t2 - t3: 46 and 140 give -2, within the wider tolerance for triples.
  i = add(i, t2);
  if (sub(abs_s(i), 7) < 0) max2 = add(max2, shr(max3, 2));
  i = sub(shl(t1, 1), t2);
  // 6554 is 0.2 in Q15. max2 already includes its own bonus here, so the order of these steps
  // matters.
  if (sub(abs_s(i), 5) < 0) max1 = add(max1, mult(max2, 6554));
  i = add(i, t1);
  if (sub(abs_s(i), 7) < 0) max1 = add(max1, mult(max2, 6554));
  if (sub(max1, max2) < 0) {
    max1 = max2;
    t1 = t2;
  }
  if (sub(max1, max3) < 0) t1 = t3;
  return t1;
}

void cor_h_x(const int16_t* h, const int16_t* x, int16_t* d) {
  int32_t y32[subframe_size];
  int32_t max = 0;
  // No chain exceeds sqrt(energy(x) * energy(h)): when twice that fits, the
  // plain sums are exact.
  double limit = static_cast<double>(max_32) / 2;
  bool plain = static_cast<double>(squares(x, subframe_size)) *
                   static_cast<double>(squares(h, subframe_size)) <
               limit * limit;
  for (int i = 0; i < subframe_size; ++i) {
    int32_t s = plain ? plain_chain(0, &x[i], h, subframe_size - i)
                      : mac_chain(0, &x[i], h, subframe_size - i);
    y32[i] = s;
    s = L_abs(s);
    if (L_sub(s, max) > 0) max = s;
  }
  // Scales by the largest value so that no d[i] exceeds 8192 in size: norm 0 shifts by 18, norm 16
  // or more by 2.
  int16_t j = norm_l(max);
  if (sub(j, 16) > 0) j = 16;
  j = sub(18, j);
  for (int i = 0; i < subframe_size; ++i) d[i] = extract_l(L_shr(y32[i], j));
}

int16_t pitch_fr3_fast(int16_t* exc, const int16_t* xn, const int16_t* h,
                       int16_t t0_min, int16_t t0_max, int i_subfr,
                       int16_t* pit_frac) {
  int16_t dn[subframe_size], exc_tmp[subframe_size];
  cor_h_x(h, xn, dn);
  int32_t max = min_32;
  int16_t t0 = t0_min;
  // For lags below subframe_size the window runs into exc[0] and beyond, so the caller must have
  // filled those samples. The search must finish before pred_lt_3 overwrites them.
  for (int16_t t = t0_min; t <= t0_max; ++t) {
    int32_t corr = dot_product(dn, &exc[-t], subframe_size);
    if (L_sub(corr, max) > 0) {
      max = corr;
      t0 = t;
    }
  }
  pred_lt_3(exc, t0, 0);
  max = dot_product(dn, exc, subframe_size);
  *pit_frac = 0;
  // enc_lag3 has no fractions for first-subframe lags above 85, and 85 itself is kept whole here.
  if (i_subfr == 0 && sub(t0, 84) > 0) return t0;
  // exc_tmp holds the best version so far, because each pred_lt_3 call overwrites exc; it is
  // copied back if fraction 1 does not win.
  copy16(exc, exc_tmp, subframe_size);
  pred_lt_3(exc, t0, -1);
  int32_t corr = dot_product(dn, exc, subframe_size);
  if (L_sub(corr, max) > 0) {
    max = corr;
    *pit_frac = -1;
    copy16(exc, exc_tmp, subframe_size);
  }
  pred_lt_3(exc, t0, 1);
  corr = dot_product(dn, exc, subframe_size);
  if (L_sub(corr, max) > 0) {
    *pit_frac = 1;
  } else {
    copy16(exc_tmp, exc, subframe_size);
  }
  return t0;
}

namespace {

// Normalised <x, y> as a 16-bit value and its shift; fallback uses the
// scaled second vector (divided by 4) when the plain sum overflows.
void scaled_product(const int16_t* x, const int16_t* y, const int16_t* ys,
                    int32_t start, int fallback_shift, int16_t* value,
                    int16_t* exp) {
  Overflow = 0;
  int32_t s = x == y ? energy_chain(start, x, subframe_size)
                     : mac_chain(start, x, y, subframe_size);
  if (Overflow == 0) {
    *exp = norm_l(s);
    *value = round16(L_shl(s, *exp));
    return;
  }
  // Equal pointers mean an energy, where both factors are divided by 4 and the shift is 4 bits;
  // otherwise only y is scaled, which costs 2. The caller's fallback_shift must match this.
  const int16_t* xs = x == y ? ys : x;
  s = x == y ? energy_chain(start, ys, subframe_size)
             : mac_chain(start, xs, ys, subframe_size);
  *exp = norm_l(s);
  *value = round16(L_shl(s, *exp));
  *exp = sub(*exp, static_cast<int16_t>(fallback_shift));
}

}  // namespace

int16_t g_pitch(const int16_t* xn, const int16_t* y1, int16_t* g_coeff) {
  int16_t scaled_y1[subframe_size];
  for (int i = 0; i < subframe_size; ++i) scaled_y1[i] = shr(y1[i], 2);
  int16_t yy, exp_yy, xy, exp_xy;
  scaled_product(y1, y1, scaled_y1, 1, 4, &yy, &exp_yy);
  scaled_product(xn, y1, scaled_y1, 0, 2, &xy, &exp_xy);
  g_coeff[0] = yy;
  g_coeff[1] = sub(15, exp_yy);
  g_coeff[2] = xy;
  g_coeff[3] = sub(15, exp_xy);
  // Without positive correlation the gain is 0, and this also keeps a negative numerator from
  // div_s.
  if (xy <= 0) {
    g_coeff[3] = -15;
    return 0;
  }
  // Halving keeps the numerator below the normalised yy, as div_s requires, and makes the quotient
  // Q14: equal inputs of 16384 give 16384, or 1.0.
  xy = shr(xy, 1);
  int16_t gain = div_s(xy, yy);
  gain = shr(gain, sub(exp_xy, exp_yy));
  // 19661 is 1.2 in Q14.
  if (sub(gain, 19661) > 0) gain = 19661;
  return gain;
}

int16_t enc_lag3(int16_t t0, int16_t t0_frac, int16_t* t0_min, int16_t* t0_max,
                 int i_subfr) {
  if (i_subfr == 0) {
    int16_t index;
    if (sub(t0, 85) <= 0) {
      // Three codes per lag: lag 60 with fraction -1 gives 180 - 58 - 1 = 121. Lag 85 with
      // fraction 0 gives 197, and whole lags follow from 86 at 198.
      int16_t i = add(add(t0, t0), t0);
      index = add(sub(i, 58), t0_frac);
    } else {
      index = add(t0, 112);
    }
    *t0_min = sub(t0, 5);
    // The window always spans ten lags; at either limit it is moved rather than shortened.
    if (sub(*t0_min, pitch_min) < 0) *t0_min = pitch_min;
    *t0_max = add(*t0_min, 9);
    if (sub(*t0_max, pitch_max) > 0) {
      *t0_max = pitch_max;
      *t0_min = sub(*t0_max, 9);
    }
    return index;
  }
  // t0_min must still be the value stored by the first subframe's call. With t0_min 55, lag 57 and
  // fraction 1 give 6 + 2 + 1 = 9.
  int16_t i = sub(t0, *t0_min);
  i = add(add(i, i), i);
  return add(add(i, 2), t0_frac);
}

void dec_lag3(int16_t index, int i_subfr, int16_t* t0, int16_t* t0_frac) {
  if (i_subfr == 0) {
    // 10923 is a third in Q15. Index 121 gives 123 / 3 + 19 = 60, then 121 - 180 + 58 = -1.
    if (sub(index, 197) < 0) {
      *t0 = add(mult(add(index, 2), 10923), 19);
      int16_t i = add(add(*t0, *t0), *t0);
      *t0_frac = add(sub(index, i), 58);
    } else {
      *t0 = sub(index, 112);
      *t0_frac = 0;
    }
    return;
  }
  // t0 is also an input here: it must hold the first subframe's lag, from which the same window as
  // in enc_lag3 is rebuilt.
  int16_t t0_min = sub(*t0, 5);
  if (sub(t0_min, pitch_min) < 0) t0_min = pitch_min;
  int16_t t0_max = add(t0_min, 9);
  if (sub(t0_max, pitch_max) > 0) {
    t0_max = pitch_max;
    t0_min = sub(t0_max, 9);
  }
  // Index 9 gives 11 / 3 - 1 = 2, so with t0_min 55 the lag is 57 and the fraction 9 - 2 - 6 = 1.
  int16_t i = sub(mult(add(index, 2), 10923), 1);
  *t0 = add(i, t0_min);
  i = add(add(i, i), i);
  *t0_frac = sub(sub(index, 2), i);
}

void pred_lt_3(int16_t* exc, int16_t t0, int16_t frac) {
  const int16_t* x0 = &exc[-t0];
  frac = negate(frac);
  // Keeps the filter phase from 0 to 2: fraction 1 becomes -1, then 2 counted from one sample
  // further back.
  if (frac < 0) {
    frac = add(frac, up_sample);
    --x0;
  }
  const int16_t* c1 = &inter_3l[frac];
  const int16_t* c2 = &inter_3l[sub(up_sample, frac)];
  int32_t taps = 0;  // sum of the absolute coefficients
  for (int k = 0; k < interpol_taps * up_sample; k += up_sample)
    taps += std::abs(c1[k]) + std::abs(c2[k]);
  // Largest sample that can be read: the window before the writes, then
  // every written sample. While 2 * largest * taps fits, no partial sum
  // can saturate and the plain sum is exact.
  int32_t largest = 0;
  for (int i = -(interpol_taps - 1); i <= subframe_size + interpol_taps; ++i)
    largest = std::max(largest, std::abs(static_cast<int32_t>(x0[i])));
  for (int j = 0; j < subframe_size; ++j) {
    const int16_t* x1 = x0++;
    const int16_t* x2 = x0;
    int32_t s;
    if (2 * static_cast<int64_t>(largest) * taps <= max_32) {
      s = 0;
      for (int i = 0, k = 0; i < interpol_taps; ++i, k += up_sample)
        s += static_cast<int32_t>(x1[-i]) * c1[k] +
             static_cast<int32_t>(x2[i]) * c2[k];
      s *= 2;
    } else {  // may saturate on the way: the operators' own order
      s = 0;
      for (int i = 0, k = 0; i < interpol_taps; ++i, k += up_sample) {
        s = L_mac(s, x1[-i], c1[k]);
        s = L_mac(s, x2[i], c2[k]);
      }
    }
    exc[j] = round16(s);
    // With a lag shorter than the subframe, later outputs are built from this one, so the bound
    // has to cover it too.
    largest = std::max(largest, std::abs(static_cast<int32_t>(exc[j])));
  }
}

int16_t parity_pitch(int16_t index) {
  int16_t temp = shr(index, 1);
  // Starting at 1 inverts the parity of bits 2 to 7; bits 0 and 1 are not covered. Index 121 has
  // four of those bits set, so the result is 1.
  int16_t sum = 1;
  for (int i = 0; i <= 5; ++i) {
    temp = shr(temp, 1);
    sum = add(sum, static_cast<int16_t>(temp & 1));
  }
  return static_cast<int16_t>(sum & 1);
}

}  // namespace g729
