// The coder state: reset values, fresh copies, and the per-frame calling
// chain of encoding and decoding.
#include "media/codecs/g729/basic_ops.h"
#include "media/codecs/g729/dsp.h"
#include "media/codecs/g729/g729.h"

using namespace g729;

g729_state* lrcodec_obj = nullptr;

namespace {

constexpr int16_t lsp_reset[order] = {30000, 26000, 21000,  15000,  8000,
                                      0,     -8000, -15000, -21000, -26000};

}  // namespace

g729_state::g729_state() { reset(); }

g729_state::g729_state(const g729_state&) { reset(); }

g729_state& g729_state::operator=(const g729_state& other) {
  if (this != &other) reset();
  return *this;
}

void g729_state::reset() {
  lrcodec_obj = this;
  copy16(lsp_reset, lsp_old, order);
  copy16(lsp_reset, dec_lsp_old, order);
  old_a[0] = 4096;
  zero16(&old_a[1], order);
  old_rc[0] = old_rc[1] = 0;
  mem_pre = 0;
  past_gain = 4096;
  for (int i = 0; i < 4; ++i) dec_past_qua_en[i] = enc_past_qua_en[i] = -14336;
  zero16(synth_buf, order);
  g729_decoder_reset();
  g729_post_filter_reset();
  g729_post_process_reset();
  g729_pre_process_reset();
  g729_encoder_reset();
  zero16(enc_params, parameter_count);
}

void g729_encode(g729_state& e, const int16_t* samples, uint8_t* out) {
  lrcodec_obj = &e;
  copy16(samples, e.new_speech, frame_size);
  g729_pre_process(e.new_speech, frame_size);
  g729_encode_frame(e.enc_params);
  g729_pack(e.enc_params, out);
}

void g729_decode(g729_state& d, const uint8_t* in, int16_t* samples) {
  g729_unpack(in, &d.dec_words[1]);
  d.dec_words[0] = 0;
  d.dec_words[4] = 0;
  lrcodec_obj = &d;
  int16_t* synth = d.synth_buf + order;
  g729_decode_frame(d.dec_words, synth, d.dec_az, d.dec_lags);
  g729_post_filter(synth, d.dec_az, d.dec_lags);
  g729_post_process(synth, frame_size);
  copy16(synth, samples, frame_size);
}
