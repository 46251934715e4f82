// G.729 Annex A speech coder, 16-bit fixed point: 80 linear samples (10 ms)
// to one 10-byte frame and back. One g729_state per direction; every routine
// reaches its state through the process-wide lrcodec_obj, which the caller
// sets before each frame. Not re-entrant: callers hold srv_run_mutex. No
// frame erasure, VAD, DTX or comfort noise.
#pragma once

#include <cstdint>

#include "media/codecs/g729/tables.h"

// Everything one direction of the coder keeps between frames, plus the work
// arrays of a frame. The same type serves encoding and decoding; the other
// direction's fields stay idle. Positions point into the state's own arrays:
// a copy is built fresh (reset), never copied byte for byte.
struct g729_state {
  g729_state();
  g729_state(const g729_state&);
  g729_state& operator=(const g729_state&);

  // Makes this state current (lrcodec_obj) and writes the initial values.
  void reset();

  int16_t dec_az[2 * g729::order_1];  // decoded LP filters (Q12)
  int16_t dec_words[12];              // bad-frame flag and 11 parameters
  int16_t dec_lags[2];                // integer pitch lag per subframe
  int16_t synth_buf[g729::order + g729::frame_size];  // 10 history + frame
  int16_t enc_params[g729::parameter_count];

  int16_t old_speech[g729::speech_size];
  int16_t* speech;      // current frame
  int16_t* p_window;    // start of the analysis window
  int16_t* new_speech;  // where each input frame goes
  int16_t old_wsp[g729::frame_size + g729::pitch_max];
  int16_t* wsp;
  int16_t old_exc[g729::frame_size + g729::pitch_max + g729::interpol_size];
  int16_t* exc;
  int16_t lsp_old[g729::order];
  int16_t lsp_old_q[g729::order];
  int16_t mem_w0[g729::order];
  int16_t mem_w[g729::order];
  int16_t mem_zero[g729::order];
  int16_t sharp;  // Q14

  int16_t dec_old_exc[g729::frame_size + g729::pitch_max + g729::interpol_size];
  int16_t* dec_exc;
  int16_t dec_lsp_old[g729::order];
  int16_t mem_syn[g729::order];
  int16_t dec_sharp;
  int16_t old_t0;
  int16_t gain_code;
  int16_t gain_pitch;

  int16_t old_a[g729::order_1];  // Levinson fall-back filter
  int16_t old_rc[2];

  int16_t dec_freq_prev[g729::ma_order][g729::order];
  int16_t prev_ma;
  int16_t prev_lsp[g729::order];

  int16_t out_y2_hi, out_y2_lo, out_y1_hi, out_y1_lo, out_x0, out_x1;

  int16_t res2_buf[g729::pitch_max + g729::subframe_size];
  int16_t* res2;
  int16_t scal_res2_buf[g729::pitch_max + g729::subframe_size];
  int16_t* scal_res2;
  int16_t mem_syn_pst[g729::order];
  int16_t mem_pre;    // tilt compensation
  int16_t past_gain;  // gain control (Q12)

  int16_t in_y2_hi, in_y2_lo, in_y1_hi, in_y1_lo, in_x0, in_x1;

  int16_t dec_past_qua_en[4];
  int16_t enc_past_qua_en[4];
  int16_t enc_freq_prev[g729::ma_order][g729::order];
  int32_t exc_err[4];  // taming
};

// The state in use; set by g729_state::reset and before every frame.
extern g729_state* lrcodec_obj;

// Input high-pass filter (140 Hz) with scaling by 1/2, in place.
void g729_pre_process(int16_t* signal, int count);
// Encodes the 80 pre-processed samples in the current state's new-speech
// slot into 11 parameters; shifts the histories for the next frame.
void g729_encode_frame(int16_t* params);
// The 11 parameters written most significant bit first into 10 bytes, and
// back. No state.
void g729_pack(const int16_t* params, uint8_t* out);
void g729_unpack(const uint8_t* in, int16_t* params);
// Decodes one frame: words[0] bad-frame flag (always 0 here), words[1..11]
// the parameters with words[4] the parity-check result (0 = correct).
// Writes 80 samples at synth (10 history samples must precede it), the LP
// filters of both subframes (2 x 11) and the two integer pitch lags.
void g729_decode_frame(int16_t* words, int16_t* synth, int16_t* az,
                       int16_t* lags);
// Adaptive post-filter on the synthesis frame in place (its history
// included); then moves the last 10 unfiltered samples into the history.
void g729_post_filter(int16_t* synth, const int16_t* az, const int16_t* lags);
// Output high-pass filter (100 Hz) with scaling by 2, in place.
void g729_post_process(int16_t* signal, int count);

// The parts of g729_state::reset, on the current state.
void g729_encoder_reset();
void g729_decoder_reset();
void g729_post_filter_reset();
void g729_post_process_reset();
void g729_pre_process_reset();

// One frame through the whole chain, as the transcoder calls it: encodes 80
// samples into 10 bytes with state e, or decodes 10 bytes into 80 samples
// with state d (bad-frame flag and parity result 0).
void g729_encode(g729_state& e, const int16_t* samples, uint8_t* out);
void g729_decode(g729_state& d, const uint8_t* in, int16_t* samples);
