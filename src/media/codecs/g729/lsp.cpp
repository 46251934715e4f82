// LSP conversions, interpolation and the parts of the LSP quantiser that the
// encoder and the decoder share; the decoder's LSP decoding.
#include "media/codecs/g729/basic_ops.h"
#include "media/codecs/g729/dsp.h"
#include "media/codecs/g729/g729.h"

namespace g729 {

namespace {

// F1(z) or F2(z) from every other LSP, in Q24.
void get_lsp_pol(const int16_t* lsp, int32_t* f) {
  // This is 1.0 in Q24: 2 * 4096 * 2048 = 16777216.
  f[0] = L_mult(4096, 2048);
  f[1] = L_msu(0, lsp[0], 512);
  for (int i = 2; i <= 5; ++i) {
    const int16_t l = lsp[2 * (i - 1)];
    // The polynomial is symmetric, so its new top coefficient starts from the one two places
    // below.
    f[i] = f[i - 2];
    // Runs downwards because f[j - 1] and f[j - 2] must still hold the values from before this
    // factor was multiplied in.
    for (int j = i; j > 1; --j) {
      int16_t hi, lo;
      L_Extract(f[j - 1], &hi, &lo);
      int32_t t = Mpy_32_16(hi, lo, l);
      t = L_shl(t, 1);
      f[j] = L_add(f[j], f[j - 2]);
      f[j] = L_sub(f[j], t);
    }
    f[1] = L_msu(f[1], l, 512);
  }
}

}  // namespace

void lsp_az(const int16_t* lsp, int16_t* a) {
  int32_t f1[6], f2[6];
  get_lsp_pol(&lsp[0], f1);
  get_lsp_pol(&lsp[1], f2);
  // Multiplies f1 by 1 + z^-1 and f2 by 1 - z^-1 in place; going down keeps f[i - 1] unmodified
  // until it has been used.
  for (int i = 5; i > 0; --i) {
    f1[i] = L_add(f1[i], f1[i - 1]);
    f2[i] = L_sub(f2[i], f2[i - 1]);
  }
  a[0] = 4096;
  for (int i = 1, j = 10; i <= 5; ++i, --j) {
    int32_t t = L_add(f1[i], f2[i]);
    // Twelve bits take Q24 to Q12 and one more halves the sum: 33554432 (2.0) becomes 4096 (1.0).
    // The difference below gives the mirrored coefficient.
    a[i] = extract_l(L_shr_r(t, 13));
    t = L_sub(f1[i], f2[i]);
    a[j] = extract_l(L_shr_r(t, 13));
  }
}

void lsf_lsp2(const int16_t* lsf, int16_t* lsp) {
  for (int i = 0; i < order; ++i) {
    int16_t freq = mult(lsf[i], 20861);  // 1 / (2 pi) in Q17
    int16_t ind = shr(freq, 8);
    int16_t offset = static_cast<int16_t>(freq & 0x00ff);
    // An lsf of 25736, pi in Q13, gives freq 16384 and ind 64, one past the last segment used
    // here.
    if (sub(ind, 63) > 0) ind = 63;
    int32_t t = L_mult(slope_cos[ind], offset);
    lsp[i] = add(cos_table[ind], extract_l(L_shr(t, 13)));
  }
}

void lsp_lsf2(const int16_t* lsp, int16_t* lsf) {
  // ind is kept between coefficients: the LSPs grow as i falls and the cosine table falls with its
  // index, so the search only moves down.
  int16_t ind = 63;
  for (int i = order - 1; i >= 0; --i) {
    while (sub(cos_table[ind], lsp[i]) < 0) {
      ind = sub(ind, 1);
      if (ind <= 0) break;
    }
    int16_t offset = sub(lsp[i], cos_table[ind]);
    int32_t t = L_mult(slope_acos[ind], offset);
    // Reverses lsf_lsp2: ind 32 with offset 0 gives 16384, and the multiplication returns 12868,
    // pi / 2 in Q13.
    int16_t freq = add(shl(ind, 9), extract_l(L_shr(t, 12)));
    lsf[i] = mult(freq, 25736);  // 2 pi in Q12
  }
}

void int_qlpc(const int16_t* lsp_old, const int16_t* lsp_new, int16_t* az) {
  int16_t lsp[order];
  for (int i = 0; i < order; ++i)
    lsp[i] = add(shr(lsp_new[i], 1), shr(lsp_old[i], 1));
  lsp_az(lsp, az);
  lsp_az(lsp_new, &az[order_1]);
}

namespace {

void expand(int16_t* buf, int16_t gap, int from, int to) {
  for (int j = from; j < to; ++j) {
    int16_t diff = sub(buf[j - 1], buf[j]);
    // Half the missing distance goes to each side: 100 and 104 with gap 10 give tmp 3, then 97 and
    // 107. The next pair may pull buf[j] down again, so one pass does not ensure every gap.
    int16_t tmp = shr(add(diff, gap), 1);
    if (tmp > 0) {
      buf[j - 1] = sub(buf[j - 1], tmp);
      buf[j] = add(buf[j], tmp);
    }
  }
}

void lsp_prev_compose(const int16_t* lsp_ele, int16_t* lsp,
                      const int16_t (*fg)[10], int16_t (*freq_prev)[10],
                      const int16_t* fg_sum) {
  for (int j = 0; j < order; ++j) {
    int32_t acc = L_mult(lsp_ele[j], fg_sum[j]);
    for (int k = 0; k < ma_order; ++k)
      acc = L_mac(acc, freq_prev[k][j], fg[k][j]);
    lsp[j] = extract_h(acc);
  }
}

void lsp_prev_update(const int16_t* lsp_ele, int16_t (*freq_prev)[10]) {
  // Oldest row first, otherwise a row would be overwritten before it had been moved on.
  for (int k = ma_order - 1; k > 0; --k)
    copy16(freq_prev[k - 1], freq_prev[k], order);
  copy16(lsp_ele, freq_prev[0], order);
}

void lsp_stability(int16_t* buf) {
  for (int j = 0; j < order - 1; ++j) {
    if (L_sub(buf[j + 1], buf[j]) < 0) {
      int16_t tmp = buf[j + 1];
      buf[j + 1] = buf[j];
      buf[j] = tmp;
    }
  }
  if (sub(buf[0], lsf_low_limit) < 0) buf[0] = lsf_low_limit;
  // Goes upwards so that a raised value counts when its successor is tested. The upper limit comes
  // last and takes precedence over the gap.
  for (int j = 0; j < order - 1; ++j) {
    int32_t diff = L_sub(buf[j + 1], buf[j]);
    if (L_sub(diff, lsf_gap3) < 0) buf[j + 1] = add(buf[j], lsf_gap3);
  }
  if (sub(buf[order - 1], lsf_high_limit) > 0) buf[order - 1] = lsf_high_limit;
}

}  // namespace

void lsp_expand_1(int16_t* buf, int16_t gap) { expand(buf, gap, 1, 5); }
// Starting at 5 compares buf[4] with buf[5], so this call can also change the last value of the
// first half.
void lsp_expand_2(int16_t* buf, int16_t gap) { expand(buf, gap, 5, 10); }
void lsp_expand_1_2(int16_t* buf, int16_t gap) { expand(buf, gap, 1, 10); }

void lsp_prev_extract(const int16_t* lsp, int16_t* lsp_ele,
                      const int16_t (*fg)[10], int16_t (*freq_prev)[10],
                      const int16_t* fg_sum_inv) {
  for (int j = 0; j < order; ++j) {
    // Inverse of lsp_prev_compose: removes the prediction from the past vectors, then divides by
    // the remaining weight through its Q12 reciprocal.
    int32_t t = L_deposit_h(lsp[j]);
    for (int k = 0; k < ma_order; ++k) t = L_msu(t, freq_prev[k][j], fg[k][j]);
    int16_t temp = extract_h(t);
    t = L_mult(temp, fg_sum_inv[j]);
    lsp_ele[j] = extract_h(L_shl(t, 3));
  }
}

void lsp_get_quant(int code0, int code1, int code2, const int16_t (*fg)[10],
                   int16_t (*freq_prev)[10], int16_t* lspq,
                   const int16_t* fg_sum) {
  int16_t buf[order];
  for (int j = 0; j < half_order; ++j)
    buf[j] = add(lsp_cb1[code0][j], lsp_cb2[code1][j]);
  for (int j = half_order; j < order; ++j)
    buf[j] = add(lsp_cb1[code0][j], lsp_cb2[code2][j]);
  lsp_expand_1_2(buf, lsf_gap1);
  lsp_expand_1_2(buf, lsf_gap2);
  // Must precede the update, as the prediction uses earlier frames only. The history then takes
  // buf, the vector before prediction, not lspq.
  lsp_prev_compose(buf, lspq, fg, freq_prev, fg_sum);
  lsp_prev_update(buf, freq_prev);
  lsp_stability(lspq);
}

void d_lsp(const int16_t* prm, int16_t* lsp_q) {
  g729_state& s = *lrcodec_obj;
  int16_t lsf_q[order];
  int mode = shr(prm[0], cb1_bits) & 1;
  // The masks keep the codes inside the codebooks for whatever bits prm holds.
  int code0 = prm[0] & (cb1_size - 1);
  int code1 = shr(prm[1], cb2_bits) & (cb2_size - 1);
  int code2 = prm[1] & (cb2_size - 1);
  lsp_get_quant(code0, code1, code2, ma_pred[mode], s.dec_freq_prev, lsf_q,
                ma_pred_sum[mode]);
  // Keeps the frequencies, not the cosine-domain values that lsp_q receives.
  copy16(lsf_q, s.prev_lsp, order);
  s.prev_ma = static_cast<int16_t>(mode);
  lsf_lsp2(lsf_q, lsp_q);
}

}  // namespace g729
