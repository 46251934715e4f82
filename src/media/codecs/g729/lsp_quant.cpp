// LSP quantisation of the encoder: two MA predictors, a 128-vector first
// stage and a 32-vector second stage used as two halves.
#include <algorithm>

#include "media/codecs/g729/basic_ops.h"
#include "media/codecs/g729/dsp.h"
#include "media/codecs/g729/fast_sums.h"
#include "media/codecs/g729/g729.h"

namespace g729 {

namespace {

// Quantises one LSP set into two code words and the set a decoder rebuilds from them. qua_lsp
// converts to frequencies, get_wegt weights them, and relspwed tries each MA predictor: it removes
// the prediction, picks a first-stage vector, then one second-stage vector per half, and scores
// the result. Only the winner goes through lsp_get_quant, which also advances enc_freq_prev, so a
// frame must be quantised exactly once and in order. The history is reached through lrcodec_obj.
void get_wegt(const int16_t* flsp, int16_t* wegt) {
  int16_t buf[order];
  buf[0] = sub(flsp[1], pi_04 + 8192);
  for (int i = 1; i < order - 1; ++i) {
    int16_t tmp = sub(flsp[i + 1], flsp[i - 1]);
    buf[i] = sub(tmp, 8192);
  }
  buf[order - 1] = sub(pi_92 - 8192, flsp[order - 2]);
  for (int i = 0; i < order; ++i) {
    // buf is the distance between the two neighbours less 1.0 (8192 in Q13). Above zero the weight
    // is 1.0 in Q11; below, it grows with the square of the shortfall.
    if (buf[i] > 0) {
      wegt[i] = 2048;
    } else {
      int32_t acc = L_mult(buf[i], buf[i]);
      // The square stays in Q13: -4096, or -0.5, gives 2048, or 0.25.
      int16_t tmp = extract_h(L_shl(acc, 2));
      acc = L_mult(tmp, const_10);
      tmp = extract_h(L_shl(acc, 2));
      wegt[i] = add(tmp, 2048);
    }
  }
  int32_t acc = L_mult(wegt[4], const_12);
  wegt[4] = extract_h(L_shl(acc, 1));
  acc = L_mult(wegt[5], const_12);
  wegt[5] = extract_h(L_shl(acc, 1));
  int16_t tmp = 0;
  for (int i = 0; i < order; ++i)
    if (sub(wegt[i], tmp) > 0) tmp = wegt[i];
  // One common shift brings the largest weight to full scale and keeps the ratios between them.
  int16_t sft = norm_s(tmp);
  for (int i = 0; i < order; ++i) wegt[i] = shl(wegt[i], sft);
}

// sub() without its Overflow effect (no test of Overflow follows before it
// is cleared).
inline int32_t clamped_difference(int32_t a, int32_t b) {
  return std::min<int32_t>(32767, std::max<int32_t>(-32768, a - b));
}

int16_t pre_select(const int16_t* rbuf) {
  int16_t cand = 0;
  int64_t dmin = max_32;
  for (int i = 0; i < cb1_size; ++i) {
    int64_t d = 0;  // 2 * sum of squares, saturating at the 32-bit limit
    for (int j = 0; j < order; ++j) {
      int32_t t = clamped_difference(rbuf[j], lsp_cb1[i][j]);
      d += t * t;
    }
    d = std::min<int64_t>(2 * d, max_32);
    // The strict comparison lets the lowest index win a tie; if every distance reaches the limit,
    // index 0 remains.
    if (d < dmin) {
      dmin = d;
      cand = static_cast<int16_t>(i);
    }
  }
  return cand;
}

// Best second-stage vector for coefficients from..to-1. The weights are
// positive, so every term mult(w, t) * t is non-negative and the chain
// saturates only at its end, as the plain sum capped at the limit.
int16_t select_half(const int16_t* rbuf, const int16_t* cb1,
                    const int16_t* wegt, int from, int to) {
  int32_t buf[order];
  // The first-stage vector is the same for each candidate, so it is subtracted once, outside the
  // search.
  for (int j = from; j < to; ++j) buf[j] = clamped_difference(rbuf[j], cb1[j]);
  int16_t index = 0;
  int64_t dmin = max_32;
  for (int k = 0; k < cb2_size; ++k) {
    int64_t d = 0;
    for (int j = from; j < to; ++j) {
      int32_t t = clamped_difference(buf[j], lsp_cb2[k][j]);
      int32_t t2 = (wegt[j] * t) >> 15;
      d += t2 * t;
    }
    d = std::min<int64_t>(2 * d, max_32);
    if (d < dmin) {
      dmin = d;
      index = static_cast<int16_t>(k);
    }
  }
  return index;
}

int32_t get_tdist(const int16_t* wegt, const int16_t* buf, const int16_t* rbuf,
                  const int16_t* fg_sum) {
  int32_t tdist = 0;
  for (int j = 0; j < order; ++j) {
    int16_t tmp = sub(buf[j], rbuf[j]);
    // Scales the error by the predictor's own weight, back to the frequency domain, so that the
    // scores of the two predictors can be compared.
    tmp = mult(tmp, fg_sum[j]);
    int32_t acc = L_mult(wegt[j], tmp);
    int16_t tmp2 = extract_h(L_shl(acc, 4));
    tdist = L_mac(tdist, tmp2, tmp);
  }
  return tdist;
}

void relspwed(const int16_t* lsp, const int16_t* wegt, int16_t* lspq,
              int16_t* code) {
  g729_state& s = *lrcodec_obj;
  int16_t cand[ma_modes], tindex1[ma_modes], tindex2[ma_modes];
  int32_t tdist[ma_modes];
  int16_t rbuf[order], buf[order];
  for (int mode = 0; mode < ma_modes; ++mode) {
    lsp_prev_extract(lsp, rbuf, ma_pred[mode], s.enc_freq_prev,
                     ma_pred_sum_inv[mode]);
    int16_t c = pre_select(rbuf);
    cand[mode] = c;
    int16_t index = select_half(rbuf, lsp_cb1[c], wegt, 0, half_order);
    tindex1[mode] = index;
    for (int j = 0; j < half_order; ++j)
      buf[j] = add(lsp_cb1[c][j], lsp_cb2[index][j]);
    lsp_expand_1(buf, lsf_gap1);
    // Searches against the plain first-stage vector, so the spreading of buf above does not
    // influence this choice. buf serves only for the score.
    index = select_half(rbuf, lsp_cb1[c], wegt, half_order, order);
    tindex2[mode] = index;
    for (int j = half_order; j < order; ++j)
      buf[j] = add(lsp_cb1[c][j], lsp_cb2[index][j]);
    lsp_expand_2(buf, lsf_gap1);
    lsp_expand_1_2(buf, lsf_gap2);
    tdist[mode] = get_tdist(wegt, buf, rbuf, ma_pred_sum[mode]);
  }
  // A tie goes to predictor 0.
  int mode = L_sub(tdist[1], tdist[0]) < 0 ? 1 : 0;
  // d_lsp splits these fields again: mode 1 with cand 5 gives 133, and second-stage indices 2 and
  // 3 give 67.
  code[0] = static_cast<int16_t>(shl(static_cast<int16_t>(mode), cb1_bits) |
                                 cand[mode]);
  code[1] = static_cast<int16_t>(shl(tindex1[mode], cb2_bits) | tindex2[mode]);
  // Rebuilds the vector by the decoder's own routine, which keeps both histories in step.
  lsp_get_quant(cand[mode], tindex1[mode], tindex2[mode], ma_pred[mode],
                s.enc_freq_prev, lspq, ma_pred_sum[mode]);
}

}  // namespace

void qua_lsp(const int16_t* lsp, int16_t* lsp_q, int16_t* ana) {
  int16_t lsf[order], lsf_q[order], wegt[order];
  lsp_lsf2(lsp, lsf);
  get_wegt(lsf, wegt);
  relspwed(lsf, wegt, lsf_q, ana);
  lsf_lsp2(lsf_q, lsp_q);
}

}  // namespace g729
