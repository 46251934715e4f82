// The encoder of one frame: LP analysis and LSP quantisation, weighted
// speech and open-loop pitch, then per subframe the closed-loop pitch, the
// fixed codebook and the gains.
#include "media/codecs/g729/basic_ops.h"
#include "media/codecs/g729/dsp.h"
#include "media/codecs/g729/g729.h"

using namespace g729;

namespace {

// LP analysis, LSP quantisation (ana[0..1]) and the interpolated quantised
// and weighted filters of both subframes.
void analyse_frame(g729_state& s, int16_t* ana, int16_t* aq_t, int16_t* ap_t) {
  int16_t r_l[order_1], r_h[order_1], rc[order];
  int16_t lsp_new[order], lsp_new_q[order];
  autocorr(s.p_window, r_h, r_l);
  lag_window(r_h, r_l);
  levinson(r_h, r_l, ap_t, rc);
  az_lsp(ap_t, lsp_new, s.lsp_old);
  qua_lsp(lsp_new, lsp_new_q, ana);
  int_qlpc(s.lsp_old_q, lsp_new_q, aq_t);
  weight_az(&aq_t[0], gamma1, &ap_t[0]);
  weight_az(&aq_t[order_1], gamma1, &ap_t[order_1]);
  copy16(lsp_new, s.lsp_old, order);
  copy16(lsp_new_q, s.lsp_old_q, order);
}

// Weighted speech of the frame and the open-loop pitch lag.
int16_t open_loop_pitch(g729_state& s, const int16_t* aq_t,
                        const int16_t* ap_t) {
  residu(&aq_t[0], &s.speech[0], &s.exc[0], subframe_size);
  residu(&aq_t[order_1], &s.speech[subframe_size], &s.exc[subframe_size],
         subframe_size);
  int16_t ap1[order_1];
  for (int k = 0; k < 2; ++k) {
    const int16_t* ap = ap_t + k * order_1;
    ap1[0] = 4096;
    for (int i = 1; i <= order; ++i)
      ap1[i] = sub(ap[i], mult(ap[i - 1], 22938));
    syn_filt(ap1, &s.exc[k * subframe_size], &s.wsp[k * subframe_size],
             subframe_size, s.mem_w, true);
  }
  return pitch_ol_fast(s.wsp);
}

// One subframe: writes its parameters at ana and advances it.
void encode_subframe(g729_state& s, int i_subfr, const int16_t* ap,
                     int16_t* t0_min, int16_t* t0_max, int16_t*& ana) {
  int16_t h1[subframe_size], xn[subframe_size], xn2[subframe_size];
  int16_t code[subframe_size], y1[subframe_size], y2[subframe_size];
  int16_t g_coeff[4], g_coeff_cs[5], exp_g_coeff_cs[5];
  int16_t* exc = s.exc + i_subfr;

  h1[0] = 4096;
  zero16(&h1[1], subframe_size - 1);
  syn_filt(ap, h1, h1, subframe_size, &h1[1], false);
  syn_filt(ap, exc, xn, subframe_size, s.mem_w0, false);

  int16_t t0_frac;
  int16_t t0 = pitch_fr3_fast(exc, xn, h1, *t0_min, *t0_max, i_subfr, &t0_frac);
  int16_t index = enc_lag3(t0, t0_frac, t0_min, t0_max, i_subfr);
  *ana++ = index;
  if (i_subfr == 0) *ana++ = parity_pitch(index);

  syn_filt(ap, exc, y1, subframe_size, s.mem_zero, false);
  int16_t gain_pit = g_pitch(xn, y1, g_coeff);
  int16_t taming = test_err(t0, t0_frac);
  if (taming == 1 && sub(gain_pit, gain_pit_clip) > 0) gain_pit = gain_pit_clip;
  for (int i = 0; i < subframe_size; ++i) {
    int32_t t = L_mult(y1[i], gain_pit);
    t = L_shl(t, 1);
    xn2[i] = sub(xn[i], extract_h(t));
  }

  int16_t sign;
  index = acelp_code_a(xn2, h1, t0, s.sharp, code, y2, &sign);
  *ana++ = index;
  *ana++ = sign;

  g_coeff_cs[0] = g_coeff[0];
  exp_g_coeff_cs[0] = negate(g_coeff[1]);
  g_coeff_cs[1] = negate(g_coeff[2]);
  exp_g_coeff_cs[1] = negate(add(g_coeff[3], 1));
  corr_xy2(xn, y1, y2, g_coeff_cs, exp_g_coeff_cs);
  int16_t gain_code;
  *ana++ =
      qua_gain(code, g_coeff_cs, exp_g_coeff_cs, &gain_pit, &gain_code, taming);

  s.sharp = gain_pit;
  if (sub(s.sharp, sharp_max) > 0) s.sharp = sharp_max;
  if (sub(s.sharp, sharp_min) < 0) s.sharp = sharp_min;

  for (int i = 0; i < subframe_size; ++i) {
    int32_t t = L_mult(exc[i], gain_pit);
    t = L_mac(t, code[i], gain_code);
    t = L_shl(t, 1);
    exc[i] = round16(t);
  }
  update_exc_err(gain_pit, t0);
  for (int i = subframe_size - order, j = 0; i < subframe_size; ++i, ++j) {
    int16_t temp = extract_h(L_shl(L_mult(y1[i], gain_pit), 1));
    int16_t k = extract_h(L_shl(L_mult(y2[i], gain_code), 2));
    s.mem_w0[j] = sub(xn[i], add(temp, k));
  }
}

}  // namespace

void g729_encode_frame(int16_t* params) {
  g729_state& s = *lrcodec_obj;
  int16_t aq_t[2 * order_1], ap_t[2 * order_1];
  int16_t* ana = params;
  analyse_frame(s, ana, aq_t, ap_t);
  ana += 2;
  int16_t t_op = open_loop_pitch(s, aq_t, ap_t);
  int16_t t0_min = sub(t_op, 3);
  if (sub(t0_min, pitch_min) < 0) t0_min = pitch_min;
  int16_t t0_max = add(t0_min, 6);
  if (sub(t0_max, pitch_max) > 0) {
    t0_max = pitch_max;
    t0_min = sub(t0_max, 6);
  }
  for (int k = 0; k < 2; ++k)
    encode_subframe(s, k * subframe_size, ap_t + k * order_1, &t0_min, &t0_max,
                    ana);
  copy16(&s.old_speech[frame_size], &s.old_speech[0], speech_size - frame_size);
  copy16(&s.old_wsp[frame_size], &s.old_wsp[0], pitch_max);
  copy16(&s.old_exc[frame_size], &s.old_exc[0], pitch_max + interpol_size);
}

void g729_encoder_reset() {
  g729_state& s = *lrcodec_obj;
  s.new_speech = s.old_speech + speech_size - frame_size;
  s.speech = s.new_speech - lookahead;
  s.p_window = s.old_speech + speech_size - window_size;
  s.wsp = s.old_wsp + pitch_max;
  s.exc = s.old_exc + pitch_max + interpol_size;
  zero16(s.old_speech, speech_size);
  zero16(s.old_exc, frame_size + pitch_max + interpol_size);
  zero16(s.old_wsp, frame_size + pitch_max);
  zero16(s.mem_w, order);
  zero16(s.mem_w0, order);
  zero16(s.mem_zero, order);
  s.sharp = sharp_min;
  copy16(s.lsp_old, s.lsp_old_q, order);
  for (int i = 0; i < ma_order; ++i)
    copy16(lsf_reset, s.enc_freq_prev[i], order);
  for (int i = 0; i < 4; ++i) s.exc_err[i] = 0x00004000;
}
