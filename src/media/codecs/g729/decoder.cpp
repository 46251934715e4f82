// The decoder of one frame (no erasure: the bad-frame flag is always 0):
// LSPs and interpolated filters, then per subframe the pitch lag, adaptive
// and fixed codebooks, gains, excitation and synthesis.
#include "media/codecs/g729/basic_ops.h"
#include "media/codecs/g729/dsp.h"
#include "media/codecs/g729/g729.h"

using namespace g729;

namespace {

// Synthesis of one subframe; on overflow the excitation history is scaled
// by 1/4 and the synthesis redone.
void synthesise(g729_state& s, const int16_t* az, int i_subfr, int16_t* synth) {
  Overflow = 0;
  syn_filt(az, &s.dec_exc[i_subfr], &synth[i_subfr], subframe_size, s.mem_syn,
           false);
  if (Overflow != 0) {
    for (int i = 0; i < pitch_max + interpol_size + frame_size; ++i)
      s.dec_old_exc[i] = shr(s.dec_old_exc[i], 2);
    syn_filt(az, &s.dec_exc[i_subfr], &synth[i_subfr], subframe_size, s.mem_syn,
             true);
  } else {
    copy16(&synth[i_subfr + subframe_size - order], s.mem_syn, order);
  }
}

}  // namespace

void g729_decode_frame(int16_t* words, int16_t* synth, int16_t* az,
                       int16_t* lags) {
  g729_state& s = *lrcodec_obj;
  const int16_t* parm = words + 1;  // words[0]: bad-frame flag, always 0
  int16_t lsp_new[order], code[subframe_size];
  d_lsp(parm, lsp_new);
  parm += 2;
  int_qlpc(s.dec_lsp_old, lsp_new, az);
  copy16(lsp_new, s.dec_lsp_old, order);
  int16_t t0 = s.old_t0, t0_frac = 0;
  for (int i_subfr = 0; i_subfr < frame_size; i_subfr += subframe_size) {
    const int16_t* a = az + (i_subfr / subframe_size) * order_1;
    int16_t index = *parm++;
    if (i_subfr == 0) {
      int16_t parity_error = *parm++;
      if (parity_error == 0) {
        dec_lag3(index, 0, &t0, &t0_frac);
        s.old_t0 = t0;
      } else {  // parity error: repeat the last lag
        t0 = s.old_t0;
        t0_frac = 0;
        s.old_t0 = add(s.old_t0, 1);
        if (sub(s.old_t0, pitch_max) > 0) s.old_t0 = pitch_max;
      }
    } else {
      dec_lag3(index, i_subfr, &t0, &t0_frac);
      s.old_t0 = t0;
    }
    *lags++ = t0;
    pred_lt_3(&s.dec_exc[i_subfr], t0, t0_frac);
    decod_acelp(parm[1], parm[0], code);
    parm += 2;
    int16_t j = shl(s.dec_sharp, 1);
    if (sub(t0, subframe_size) < 0)
      for (int i = t0; i < subframe_size; ++i)
        code[i] = add(code[i], mult(code[i - t0], j));
    index = *parm++;
    dec_gain(index, code, &s.gain_pitch, &s.gain_code);
    s.dec_sharp = s.gain_pitch;
    if (sub(s.dec_sharp, sharp_max) > 0) s.dec_sharp = sharp_max;
    if (sub(s.dec_sharp, sharp_min) < 0) s.dec_sharp = sharp_min;
    for (int i = 0; i < subframe_size; ++i) {
      int32_t t = L_mult(s.dec_exc[i + i_subfr], s.gain_pitch);
      t = L_mac(t, code[i], s.gain_code);
      t = L_shl(t, 1);
      s.dec_exc[i + i_subfr] = round16(t);
    }
    synthesise(s, a, i_subfr, synth);
  }
  copy16(&s.dec_old_exc[frame_size], &s.dec_old_exc[0],
         pitch_max + interpol_size);
}

void g729_decoder_reset() {
  g729_state& s = *lrcodec_obj;
  s.dec_exc = s.dec_old_exc + pitch_max + interpol_size;
  zero16(s.dec_old_exc, frame_size + pitch_max + interpol_size);
  zero16(s.mem_syn, order);
  s.dec_sharp = sharp_min;
  s.old_t0 = 60;
  s.gain_code = 0;
  s.gain_pitch = 0;
  for (int i = 0; i < ma_order; ++i)
    copy16(lsf_reset, s.dec_freq_prev[i], order);
  s.prev_ma = 0;
  copy16(lsf_reset, s.prev_lsp, order);
}
