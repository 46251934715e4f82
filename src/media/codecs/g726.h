// ITU-T G.726 ADPCM with uniform 16-bit PCM on both sides, without
// synchronous coding adjustment. One g726_state per direction; the
// transcoder uses 4-bit code words (32 kbit/s). No locks: the owner's lock
// (srv_run_mutex) covers a state.
#pragma once

#include <cstdint>

// One direction's coder state, in the standard's names. The DQ and SR
// delays hold the standard's 11-bit floating-point form (sign, 4-bit
// exponent, 6-bit mantissa; 32 is zero).
struct g726_state {
  int32_t bits;    // code-word size, 2 to 5
  int32_t a[2];    // pole predictor coefficients A1, A2
  int32_t ap;      // speed control parameter
  int32_t b[6];    // zero predictor coefficients B1..B6
  int32_t dms;     // short-term average of the magnitude function
  int32_t dml;     // long-term average
  int32_t dq[6];   // delayed quantized differences DQ1..DQ6
  int32_t pk[2];   // delayed signs of the partial reconstruction PK1, PK2
  int32_t sr[2];   // delayed reconstructed signals SR1, SR2
  int32_t td;      // tone detector output
  int32_t yl, yu;  // slow and fast scale factors
};

// Sets the reset state: everything 0 except YL 34816, YU 544 and the
// floating-point delays at 32; 4-bit code words.
void g726_init(g726_state& s);

// Sets the code-word size; values outside 2..5 are taken as 4.
void g726_set_bits(g726_state& s, int bits);

// Codes one 16-bit sample (shifted right by 2 into 14 bits) into a code word
// of s.bits bits; the state advances by one sample.
int g726_encode(g726_state& s, int16_t sample);

// Decodes the low s.bits bits of code into one 16-bit sample (the
// reconstructed signal limited to -8192..8191 and shifted left by 2); the
// state advances by one sample.
int16_t g726_decode(g726_state& s, int code);
