// Adaptive post-filter of the decoder: long-term (pitch) post-filter on the
// residual, tilt compensation, short-term post-filter and gain control.
#include "media/codecs/g729/basic_ops.h"
#include "media/codecs/g729/dsp.h"
#include "media/codecs/g729/fast_sums.h"
#include "media/codecs/g729/g729.h"

using namespace g729;

namespace {

void pit_pst_filt(const int16_t* signal, const int16_t* scal_sig,
                  int16_t t0_min, int16_t t0_max, int16_t* signal_pst) {
  const int16_t* deb_sig = &scal_sig[-t0_min];
  int32_t cor_max = min_32;
  int16_t t0 = t0_min;
  // Each correlation is bounded by sqrt(energy of the subframe * energy of
  // the delayed window): when twice that fits, plain sums are exact.
  double e_now = static_cast<double>(squares(scal_sig, subframe_size));
  double e_window = static_cast<double>(
      squares(scal_sig - t0_max, t0_max - t0_min + subframe_size));
  double limit = static_cast<double>(max_32) / 2;
  bool plain = e_now * e_window < limit * limit;
  for (int16_t i = t0_min; i <= t0_max; ++i) {
    int32_t corr = plain ? plain_chain(0, scal_sig, deb_sig, subframe_size)
                         : mac_chain(0, scal_sig, deb_sig, subframe_size);
    if (L_sub(corr, cor_max) > 0) {
      cor_max = corr;
      t0 = i;
    }
    --deb_sig;
  }
  int32_t ener = energy_chain(1, scal_sig - t0, subframe_size);
  int32_t ener0 = energy_chain(1, scal_sig, subframe_size);
  if (cor_max < 0) cor_max = 0;
  int32_t temp = cor_max;
  if (ener > temp) temp = ener;
  if (ener0 > temp) temp = ener0;
  int16_t j = norm_l(temp);
  int16_t cmax = round16(L_shl(cor_max, j));
  int16_t en = round16(L_shl(ener, j));
  int16_t en0 = round16(L_shl(ener0, j));
  temp = L_mult(cmax, cmax);
  temp = L_sub(temp, L_shr(L_mult(en, en0), 1));
  if (temp < 0) {  // prediction gain below 3 dB: no pitch post-filter
    for (int i = 0; i < subframe_size; ++i) signal_pst[i] = signal[i];
    return;
  }
  int16_t g0, gain;
  if (sub(cmax, en) > 0) {
    g0 = inv_gamma_p;
    gain = gamma_p_2;
  } else {
    cmax = shr(mult(cmax, gamma_p), 1);
    en = shr(en, 1);
    int16_t sum = add(cmax, en);
    if (sum > 0) {
      gain = div_s(cmax, sum);
      g0 = sub(32767, gain);
    } else {
      g0 = 32767;
      gain = 0;
    }
  }
  for (int i = 0; i < subframe_size; ++i)
    signal_pst[i] = add(mult(g0, signal[i]), mult(gain, signal[i - t0]));
}

void preemphasis(g729_state& s, int16_t* signal, int16_t g) {
  int16_t* p1 = signal + subframe_size - 1;
  int16_t* p2 = p1 - 1;
  int16_t temp = *p1;
  for (int i = 0; i <= subframe_size - 2; ++i) {
    *p1 = sub(*p1, mult(g, *p2--));
    --p1;
  }
  *p1 = sub(*p1, mult(g, s.mem_pre));
  s.mem_pre = temp;
}

void agc(g729_state& s, const int16_t* sig_in, int16_t* sig_out) {
  int16_t signal[subframe_size];
  for (int i = 0; i < subframe_size; ++i) signal[i] = shr(sig_out[i], 2);
  int32_t sum = energy_chain(0, signal, subframe_size);
  if (sum == 0) {
    s.past_gain = 0;
    return;
  }
  int16_t e = sub(norm_l(sum), 1);
  int16_t gain_out = round16(L_shl(sum, e));
  for (int i = 0; i < subframe_size; ++i) signal[i] = shr(sig_in[i], 2);
  sum = energy_chain(0, signal, subframe_size);
  int16_t g0;
  if (sum == 0) {
    g0 = 0;
  } else {
    int16_t i = norm_l(sum);
    int16_t gain_in = round16(L_shl(sum, i));
    e = sub(e, i);
    sum = L_deposit_l(div_s(gain_out, gain_in));
    sum = L_shl(sum, 7);
    sum = L_shr(sum, e);
    sum = Inv_sqrt(sum);
    i = round16(L_shl(sum, 9));
    g0 = mult(i, agc_fac1);
  }
  int16_t gain = s.past_gain;
  for (int i = 0; i < subframe_size; ++i) {
    gain = mult(gain, agc_fac);
    gain = add(gain, g0);
    sig_out[i] = extract_h(L_shl(L_mult(sig_out[i], gain), 3));
  }
  s.past_gain = gain;
}

// Gain of the tilt compensation from the impulse response of
// A(z/g2)/A(z/g1).
int16_t tilt_factor(const int16_t* ap3, const int16_t* ap4) {
  int16_t h[pst_impulse_size];
  copy16(ap3, h, order_1);
  zero16(&h[order_1], pst_impulse_size - order_1);
  syn_filt(ap4, h, h, pst_impulse_size, &h[order_1], false);
  int32_t t = energy_chain(0, h, pst_impulse_size);
  int16_t temp1 = extract_h(t);
  t = mac_chain(0, h, h + 1, pst_impulse_size - 1);
  int16_t temp2 = extract_h(t);
  if (temp2 <= 0) return 0;
  temp2 = mult(temp2, tilt_mu);
  return div_s(temp2, temp1);
}

}  // namespace

void g729_post_filter(int16_t* syn, const int16_t* az_4, const int16_t* lags) {
  g729_state& s = *lrcodec_obj;
  int16_t res2_pst[subframe_size], syn_pst[frame_size];
  int16_t ap3[order_1], ap4[order_1];
  const int16_t* az = az_4;
  for (int i_subfr = 0; i_subfr < frame_size; i_subfr += subframe_size) {
    int16_t t0_min = sub(*lags++, 3);
    int16_t t0_max = add(t0_min, 6);
    if (sub(t0_max, pitch_max) > 0) {
      t0_max = pitch_max;
      t0_min = sub(t0_max, 6);
    }
    weight_az(az, gamma2_pst, ap3);
    weight_az(az, gamma1_pst, ap4);
    residu(ap3, &syn[i_subfr], s.res2, subframe_size);
    for (int j = 0; j < subframe_size; ++j) s.scal_res2[j] = shr(s.res2[j], 2);
    pit_pst_filt(s.res2, s.scal_res2, t0_min, t0_max, res2_pst);
    preemphasis(s, res2_pst, tilt_factor(ap3, ap4));
    syn_filt(ap4, res2_pst, &syn_pst[i_subfr], subframe_size, s.mem_syn_pst,
             true);
    agc(s, &syn[i_subfr], &syn_pst[i_subfr]);
    copy16(&s.res2[subframe_size - pitch_max], &s.res2[-pitch_max], pitch_max);
    copy16(&s.scal_res2[subframe_size - pitch_max], &s.scal_res2[-pitch_max],
           pitch_max);
    az += order_1;
  }
  copy16(&syn[frame_size - order], &syn[-order], order);
  copy16(syn_pst, syn, frame_size);
}

void g729_post_filter_reset() {
  g729_state& s = *lrcodec_obj;
  s.res2 = s.res2_buf + pitch_max;
  s.scal_res2 = s.scal_res2_buf + pitch_max;
  zero16(s.mem_syn_pst, order);
  zero16(s.res2_buf, pitch_max + subframe_size);
  zero16(s.scal_res2_buf, pitch_max + subframe_size);
}
