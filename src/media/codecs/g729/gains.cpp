// Gains: MA prediction of the fixed-codebook energy, the two-stage gain
// codebook search of the encoder, its decoding, and the taming of the pitch
// gain against error propagation.
#include "media/codecs/g729/basic_ops.h"
#include "media/codecs/g729/dsp.h"
#include "media/codecs/g729/fast_sums.h"
#include "media/codecs/g729/g729.h"

namespace g729 {

// Predicts the code gain as gcode0 * 2^-exp_gcode0 from the energy of code and the last four
// quantised corrections. It reads the history without changing it, so it must run before
// gain_update.
void gain_predict(const int16_t* past_qua_en, const int16_t* code,
                  int16_t* gcode0, int16_t* exp_gcode0) {
  int32_t t = energy_chain(0, code, subframe_size);
  int16_t e, frac;
  Log2(t, &e, &frac);
  // The factor is negative, so a codeword with more energy gets a smaller predicted gain.
  t = Mpy_32_16(e, frac, -24660);
  t = L_mac(t, 32588, 32);
  t = L_shl(t, 10);
  for (int i = 0; i < 4; ++i) t = L_mac(t, gain_pred[i], past_qua_en[i]);
  *gcode0 = extract_h(t);
  // Turns the logarithmic prediction into a power of two: L_Extract separates the integer part e
  // from the fraction. Pow2 makes a mantissa from 16384 up, and e goes into the exponent: for e =
  // 3 and no fraction, 16384 * 2^-11 = 8.
  t = L_mult(*gcode0, 5439);
  t = L_shr(t, 8);
  L_Extract(t, &e, &frac);
  *gcode0 = extract_l(Pow2(14, frac));
  *exp_gcode0 = sub(14, e);
}

// Puts the log of the chosen correction at the front of the history, shifting from the old end so
// that nothing is overwritten early. gbk12 is in Q13: 8192 (1.0) stores 0 and 16384 (2.0) stores
// 6165.
void gain_update(int16_t* past_qua_en, int32_t gbk12) {
  for (int i = 3; i > 0; --i) past_qua_en[i] = past_qua_en[i - 1];
  int16_t e, frac;
  Log2(gbk12, &e, &frac);
  int32_t acc = L_Comp(sub(e, 13), frac);
  int16_t tmp = extract_h(L_shl(acc, 13));
  past_qua_en[0] = mult(tmp, 24660);
}

// Fills entries 2 to 4 with the energy of y2, -2 <xn, y2> and 2 <y1, y2>, each a 16-bit mantissa
// with its own exponent. Entries 0 and 1 are left untouched.
void corr_xy2(const int16_t* xn, const int16_t* y1, const int16_t* y2,
              int16_t* g_coeff, int16_t* exp_g_coeff) {
  int16_t scaled_y2[subframe_size];
  // Three bits of headroom for the sums; the exponents below make up for them.
  for (int i = 0; i < subframe_size; ++i) scaled_y2[i] = shr(y2[i], 3);
  // Starting from 1 keeps the energy above zero even for an all-zero y2.
  int32_t acc = energy_chain(1, scaled_y2, subframe_size);
  int16_t e = norm_l(acc);
  g_coeff[2] = round16(L_shl(acc, e));
  exp_g_coeff[2] = add(e, 19 - 16);
  acc = mac_chain(1, xn, scaled_y2, subframe_size);
  e = norm_l(acc);
  g_coeff[3] = negate(round16(L_shl(acc, e)));
  // Lowering the exponent by one doubles the value, which supplies the factor 2 without touching
  // the mantissa.
  exp_g_coeff[3] = sub(add(e, 10 - 16), 1);
  acc = mac_chain(1, y1, scaled_y2, subframe_size);
  e = norm_l(acc);
  g_coeff[4] = round16(L_shl(acc, e));
  exp_g_coeff[4] = sub(add(e, 10 - 16), 1);
}

namespace {

// (a * b) - (c * d) with exponents, the larger exponent shifted down; the
// result normalised into 16 bits with its exponent.
int16_t aligned_difference(int32_t t1, int16_t exp1, int32_t t2, int16_t exp2,
                           bool halve, int16_t* exp_out) {
  int32_t t;
  int16_t e;
  // Halving both operands leaves room for the subtraction and costs one bit of exponent. With
  // exponents 20 and 17 and halve set, t1 is shifted by 4, t2 by 1, and the result has exponent
  // 16.
  int16_t extra = halve ? 1 : 0;
  if (sub(exp1, exp2) > 0) {
    t = L_sub(L_shr(t1, add(sub(exp1, exp2), extra)), L_shr(t2, extra));
    e = sub(exp2, extra);
  } else {
    t = L_sub(L_shr(t1, extra), L_shr(t2, add(sub(exp2, exp1), extra)));
    e = sub(exp1, extra);
  }
  int16_t sft = norm_l(t);
  *exp_out = sub(add(e, sft), 16);
  return extract_h(L_shl(t, sft));
}

// Picks the first entry of a window in each gain codebook from the unquantised gains, so that
// qua_gain searches only gain_cand1 * gain_cand2 pairs.
void gbk_presel(const int16_t* best_gain, int16_t* cand1, int16_t* cand2,
                int16_t gcode0) {
  int32_t cfbg = L_mult(gain_coef[0][0], best_gain[0]);
  int32_t acc = L_shr(gain_coef32[1][1], 15);
  acc = L_add(cfbg, acc);
  int16_t acc_h = extract_h(acc);
  int32_t preg = L_mult(acc_h, gcode0);
  acc = L_shl(L_deposit_l(best_gain[1]), 7);
  acc = L_sub(acc, preg);
  acc_h = extract_h(L_shl(acc, 2));
  int32_t tmp_x = L_mult(acc_h, inv_coef);
  acc = L_shr(gain_coef32[0][1], 10);
  acc = L_sub(cfbg, acc);
  acc_h = extract_h(acc);
  acc_h = mult(acc_h, gcode0);
  int32_t t = L_mult(acc_h, gain_coef[1][0]);
  preg = L_mult(gain_coef[0][0], best_gain[1]);
  acc = L_sub(t, L_shr(preg, 3));
  acc_h = extract_h(L_shl(acc, 2));
  int32_t tmp_y = L_mult(acc_h, inv_coef);
  // Shifts that bring the threshold products to the scales of tmp_y and tmp_x.
  const int16_t sft_y = (14 + 4 + 1) - 16;
  const int16_t sft_x = (15 + 4 + 1) - 15;
  *cand1 = 0;
  *cand2 = 0;
  // The thresholds are multiplied by gcode0 rather than the targets divided by it, so the
  // comparison turns round when gcode0 is not positive. Stopping at size minus window keeps the
  // whole window inside the table.
  if (gcode0 > 0) {
    while (*cand1 < gain_cb1_size - gain_cand1 &&
           L_sub(tmp_y, L_shr(L_mult(gain_thr1[*cand1], gcode0), sft_y)) > 0)
      *cand1 = add(*cand1, 1);
    while (*cand2 < gain_cb2_size - gain_cand2 &&
           L_sub(tmp_x, L_shr(L_mult(gain_thr2[*cand2], gcode0), sft_x)) > 0)
      *cand2 = add(*cand2, 1);
  } else {
    while (*cand1 < gain_cb1_size - gain_cand1 &&
           L_sub(tmp_y, L_shr(L_mult(gain_thr1[*cand1], gcode0), sft_y)) < 0)
      *cand1 = add(*cand1, 1);
    while (*cand2 < gain_cb2_size - gain_cand2 &&
           L_sub(tmp_x, L_shr(L_mult(gain_thr2[*cand2], gcode0), sft_x)) < 0)
      *cand2 = add(*cand2, 1);
  }
}

// Unquantised optimal gains: pitch gain in Q9, code gain in Q2.
void best_gains(const int16_t* g_coeff, const int16_t* exp_coeff,
                int16_t tameflag, int16_t* best_gain) {
  // Solves the two linear equations that minimise the error, with c = g_coeff. The common
  // denominator is 4 c0 c2 - c4^2; in its exponent the -1 is +1 for the doubling in L_mult and -2
  // for the factor 4.
  int16_t exp_denom;
  int16_t denom = aligned_difference(
      L_mult(g_coeff[0], g_coeff[2]), add(add(exp_coeff[0], exp_coeff[2]), -1),
      L_mult(g_coeff[4], g_coeff[4]), add(add(exp_coeff[4], exp_coeff[4]), 1),
      false, &exp_denom);
  // div_s needs a denominator of at least 16384, which normalising gives for a positive
  // difference. The minus sign of both solutions is applied here once.
  int16_t inv_denom = negate(div_s(16384, denom));
  int16_t exp_inv_denom = sub(14 + 15, exp_denom);

  int16_t exp_nume;
  // 2 c2 c1 - c3 c4. The factor 2 cancels the doubling of L_mult, so the first exponent has no
  // correction.
  int16_t nume = aligned_difference(
      L_mult(g_coeff[2], g_coeff[1]), add(exp_coeff[2], exp_coeff[1]),
      L_mult(g_coeff[3], g_coeff[4]), add(add(exp_coeff[3], exp_coeff[4]), 1),
      true, &exp_nume);
  int16_t sft = sub(add(exp_nume, exp_inv_denom), 9 + 16 - 1);
  best_gain[0] = extract_h(L_shr(L_mult(nume, inv_denom), sft));
  // Under taming the pitch gain is limited before it steers the preselection.
  if (tameflag == 1 && sub(best_gain[0], gain_pit_clip2) > 0)
    best_gain[0] = gain_pit_clip2;

  // 2 c0 c3 - c1 c4, over the same denominator.
  nume = aligned_difference(
      L_mult(g_coeff[0], g_coeff[3]), add(exp_coeff[0], exp_coeff[3]),
      L_mult(g_coeff[1], g_coeff[4]), add(add(exp_coeff[1], exp_coeff[4]), 1),
      true, &exp_nume);
  sft = sub(add(exp_nume, exp_inv_denom), 2 + 16 - 1);
  best_gain[1] = extract_h(L_shr(L_mult(nume, inv_denom), sft));
}

// Code gain (Q1) of a codebook pair from gcode0.
int16_t code_gain(int32_t gbk12, int16_t gcode0, int16_t exp_gcode0) {
  // gbk12 is halved to fit 16 bits. With 8192 (1.0), gcode0 = 16384 and exponent 11 (a gain of 8),
  // the product 2^27 is shifted right by 7 and the high word is 16, which is 8 in Q1.
  int16_t tmp = extract_l(L_shr(gbk12, 1));
  int32_t acc = L_mult(tmp, gcode0);
  acc = L_shl(acc, add(negate(exp_gcode0), -12 - 1 + 1 + 16));
  return extract_h(acc);
}

}  // namespace

// Returns the combined codebook index and the quantised gains, and advances the encoder's gain
// history. It must therefore run once per coded subframe, in order.
int16_t qua_gain(const int16_t* code, const int16_t* g_coeff,
                 const int16_t* exp_coeff, int16_t* gain_pit, int16_t* gain_cod,
                 int16_t tameflag) {
  int16_t* past_qua_en = lrcodec_obj->enc_past_qua_en;
  int16_t gcode0, exp_gcode0;
  gain_predict(past_qua_en, code, &gcode0, &exp_gcode0);
  int16_t best_gain[2];
  best_gains(g_coeff, exp_coeff, tameflag, best_gain);
  int16_t gcode0_org;
  // The predicted gain in Q4 for the preselection: 16384 with exponent 11 becomes 128, which is 8
  // * 16.
  if (sub(exp_gcode0, 4) >= 0) {
    gcode0_org = shr(gcode0, sub(exp_gcode0, 4));
  } else {
    int32_t acc = L_shl(L_deposit_l(gcode0), sub(4 + 16, exp_gcode0));
    gcode0_org = extract_h(acc);
  }
  int16_t cand1, cand2;
  gbk_presel(best_gain, &cand1, &cand2, gcode0_org);

  // Each term's exponent includes the scale of the gain product it is multiplied by. g_pitch is
  // Q14, so its square after mult is Q13; g_code has exp_gcode0 - 3 and its square 2 * exp_gcode0
  // - 21.
  int16_t exp_min[5];
  exp_min[0] = add(exp_coeff[0], 13);
  exp_min[1] = add(exp_coeff[1], 14);
  exp_min[2] = add(exp_coeff[2], sub(shl(exp_gcode0, 1), 21));
  exp_min[3] = add(exp_coeff[3], sub(exp_gcode0, 3));
  exp_min[4] = add(exp_coeff[4], sub(exp_gcode0, 4));
  int16_t e_min = exp_min[0];
  for (int i = 1; i < 5; ++i)
    if (sub(exp_min[i], e_min) < 0) e_min = exp_min[i];
  int16_t coeff[5], coeff_lsf[5];
  for (int i = 0; i < 5; ++i) {
    // All five coefficients go down to the smallest exponent, so that the terms can be added
    // directly in the search.
    int16_t j = sub(exp_min[i], e_min);
    int32_t t = L_shr(L_deposit_h(g_coeff[i]), j);
    L_Extract(t, &coeff[i], &coeff_lsf[i]);
  }
  int32_t dist_min = max_32;
  // Valid defaults in case taming skips every pair of the window.
  int16_t index1 = cand1, index2 = cand2;
  for (int i = 0; i < gain_cand1; ++i) {
    for (int j = 0; j < gain_cand2; ++j) {
      int16_t g_pitch = add(gain_cb1[cand1 + i][0], gain_cb2[cand2 + j][0]);
      if (tameflag == 1 && g_pitch >= gain_pit_0999) continue;
      // Added in 32 bits and then halved, as the sum of two entries may not fit 16.
      int32_t t = L_add(L_deposit_l(gain_cb1[cand1 + i][1]),
                        L_deposit_l(gain_cb2[cand2 + j][1]));
      int16_t tmp = extract_l(L_shr(t, 1));
      int16_t g_code = mult(gcode0, tmp);
      int16_t g2_pitch = mult(g_pitch, g_pitch);
      int16_t g2_code = mult(g_code, g_code);
      int16_t g_pit_cod = mult(g_code, g_pitch);
      t = Mpy_32_16(coeff[0], coeff_lsf[0], g2_pitch);
      t = L_add(t, Mpy_32_16(coeff[1], coeff_lsf[1], g_pitch));
      t = L_add(t, Mpy_32_16(coeff[2], coeff_lsf[2], g2_code));
      t = L_add(t, Mpy_32_16(coeff[3], coeff_lsf[3], g_code));
      t = L_add(t, Mpy_32_16(coeff[4], coeff_lsf[4], g_pit_cod));
      // The target's own energy is the same for all pairs and is left out, so t may be negative.
      if (L_sub(t, dist_min) < 0) {
        dist_min = t;
        index1 = add(cand1, static_cast<int16_t>(i));
        index2 = add(cand2, static_cast<int16_t>(j));
      }
    }
  }
  *gain_pit = add(gain_cb1[index1][0], gain_cb2[index2][0]);
  int32_t gbk12 =
      L_add(L_deposit_l(gain_cb1[index1][1]), L_deposit_l(gain_cb2[index2][1]));
  *gain_cod = code_gain(gbk12, gcode0, exp_gcode0);
  // The decoder updates its history from the same sum of table entries, which keeps both
  // predictors in step.
  gain_update(past_qua_en, gbk12);
  return add(static_cast<int16_t>(gain_map1[index1] * gain_cb2_size),
             gain_map2[index2]);
}

// Mirrors the end of qua_gain on the decoder's own history: predict, scale, then update. The masks
// keep both table indices in range whatever the upper bits of index are.
void dec_gain(int16_t index, const int16_t* code, int16_t* gain_pit,
              int16_t* gain_cod) {
  int16_t* past_qua_en = lrcodec_obj->dec_past_qua_en;
  int16_t index1 = gain_imap1[shr(index, gain_cb2_bits) & 7];
  int16_t index2 = gain_imap2[index & (gain_cb2_size - 1)];
  *gain_pit = add(gain_cb1[index1][0], gain_cb2[index2][0]);
  int16_t gcode0, exp_gcode0;
  gain_predict(past_qua_en, code, &gcode0, &exp_gcode0);
  int32_t gbk12 =
      L_add(L_deposit_l(gain_cb1[index1][1]), L_deposit_l(gain_cb2[index2][1]));
  *gain_cod = code_gain(gbk12, gcode0, exp_gcode0);
  gain_update(past_qua_en, gbk12);
}

// Returns 1 when the accumulated error in the zones reached by this lag exceeds the threshold. It
// only reads exc_err; update_exc_err changes it.
int16_t test_err(int16_t t0, int16_t t0_frac) {
  const int32_t* exc_err = lrcodec_obj->exc_err;
  // A positive fraction reaches further back, so the lag is rounded up. The range is widened by
  // the interpolation taps and clamped at zero.
  int16_t t1 = t0_frac > 0 ? add(t0, 1) : t0;
  int16_t i = sub(t1, subframe_size + interpol_taps);
  if (i < 0) i = 0;
  int16_t zone1 = tame_zone(i);
  i = add(t1, interpol_taps - 2);
  int16_t zone2 = tame_zone(i);
  int32_t maxloc = -1;
  for (i = zone2; i >= zone1; --i)
    if (L_sub(exc_err[i], maxloc) > 0) maxloc = exc_err[i];
  return L_sub(maxloc, taming_threshold) > 0 ? 1 : 0;
}

// Models the worst error gain as 1 + gain_pit * previous error, with 0x4000 as 1.0 and gain_pit in
// Q14.
void update_exc_err(int16_t gain_pit, int16_t t0) {
  int32_t* exc_err = lrcodec_obj->exc_err;
  int32_t worst = -1;
  int16_t n = sub(t0, subframe_size);
  int16_t hi, lo;
  if (n < 0) {
    int32_t t = exc_err[0];
    // A lag shorter than the subframe feeds its own output back, so the gain is applied twice.
    // From an error of 1.0 with gain 0.5 the steps are 1.5 and 1.75, and the larger is kept.
    for (int k = 0; k < 2; ++k) {
      L_Extract(t, &hi, &lo);
      t = Mpy_32_16(hi, lo, gain_pit);
      t = L_shl(t, 1);
      t = L_add(0x00004000, t);
      if (L_sub(t, worst) > 0) worst = t;
    }
  } else {
    int16_t zone1 = tame_zone(n);
    int16_t zone2 = tame_zone(sub(t0, 1));
    for (int i = zone1; i <= zone2; ++i) {
      L_Extract(exc_err[i], &hi, &lo);
      int32_t t = Mpy_32_16(hi, lo, gain_pit);
      t = L_shl(t, 1);
      t = L_add(0x00004000, t);
      if (L_sub(t, worst) > 0) worst = t;
    }
  }
  // Shifted only after the zones have been read, with the newest value at index 0.
  for (int i = 3; i >= 1; --i) exc_err[i] = exc_err[i - 1];
  exc_err[0] = worst;
}

}  // namespace g729
