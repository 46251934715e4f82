// ITU-T G.722 sub-band ADPCM at 64 kbit/s (6-bit low band, 2-bit high
// band) behind an 8-kHz wrapper: each 8-kHz sample becomes one octet and
// each octet one 8-kHz sample. Band signals and 16-kHz samples are in the
// coder's own scale, half of a 16-bit sample (as peers code them). No locks:
// the owner's lock (srv_run_mutex) covers a state.
#pragma once

#include <cstdint>

// The adaptive predictor of one band.
struct g722_band_predictor {
  int32_t a[3];   // pole coefficients (a[1], a[2]); a[0] unused
  int32_t ap[3];  // their next values
  int32_t b[7];   // zero coefficients (b[1]..b[6])
  int32_t bp[7];  // their next values
  int32_t d[7];   // quantized differences, d[0] the newest
  int32_t sg[7];  // signs
  int32_t p[3];   // partial reconstructed signals
  int32_t r[3];   // reconstructed signals
  int32_t sz;     // zero-section estimate
  int32_t sp;     // pole-section estimate
};

namespace g722 {

// The band state shared by both directions' classes.
struct band_state {
  int32_t det;  // scale factor (DETL or DETH)
  int32_t nb;   // its logarithmic form (NBL or NBH)
  int32_t s;    // signal estimate
  g722_band_predictor predictor;
};

class encoder {
 public:
  encoder() { reset(); }
  // DETL 32, DETH 8, everything else 0.
  void reset();
  // One step: two 16-kHz samples in time order (coder scale) through the
  // transmit filter and both band coders; returns the octet (low band in
  // bits 0 to 5, high band in bits 6 and 7).
  uint8_t encode(int first, int second);

  static const int16_t q6[32];
  static const int16_t iln[32];
  static const int16_t ilp[32];
  static const int16_t qm4[16];
  static const int16_t wl[8];
  static const int16_t rl42[16];
  static const int16_t ilb[32];
  static const int16_t ihn[3];
  static const int16_t ihp[3];
  static const int16_t qm2[4];
  static const int16_t wh[3];
  static const int16_t rh2[4];

 private:
  band_state low, high;
  int32_t qmf[24];  // input delay line, qmf[0] the newest
};

class decoder {
 public:
  decoder() { reset(); }
  void reset();
  // One step: the 6-bit low-band and 2-bit high-band codes through both band
  // decoders and the receive filter; returns the mean of the two 16-kHz
  // samples, truncated toward zero (coder scale).
  int decode(int low_code, int high_code);
  // The same step, giving the two 16-kHz samples (each the filter sum
  // shifted right by 12) in time order.
  void decode_wideband(int low_code, int high_code, int& first, int& second);

  static const int16_t qm6[64];
  static const int16_t qm4[16];
  static const int16_t qm2[4];
  static const int16_t wl[8];
  static const int16_t rl42[16];
  static const int16_t ilb[32];
  static const int16_t wh[3];
  static const int16_t rh2[4];

 private:
  band_state low, high;
  int32_t qmf_difference[12];  // rl - rh, [0] the newest
  int32_t qmf_sum[12];         // rl + rh
};

}  // namespace g722

// The 8-kHz codec held by a transcoder.
struct g722_codec {
  g722::decoder decoder;
  g722::encoder encoder;
  int16_t previous = 0;  // last input sample in the coder's scale

  void reset();
  // count 16-bit samples to count octets: each sample x (divided by 2,
  // truncated toward zero) is coded with the midpoint of the previous one
  // and x as the 16-kHz pair.
  void encode(int count, const int16_t* samples, uint8_t* octets);
  // count octets to count 16-bit samples: the mean of each octet's two
  // 16-kHz samples, doubled and limited to the 16-bit range.
  void decode(int count, const uint8_t* octets, int16_t* samples);
};
