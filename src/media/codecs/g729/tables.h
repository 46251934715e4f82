// Constants and tables of the G.729 Annex A coder (the standard's values).
#pragma once

#include <cstdint>

namespace g729 {

constexpr int frame_size = 80;     // samples per frame
constexpr int subframe_size = 40;  // samples per subframe
constexpr int order = 10;          // LP order
constexpr int order_1 = order + 1;
constexpr int window_size = 240;  // LP analysis window
constexpr int lookahead = 40;     // samples of the next frame in the window
constexpr int speech_size = 240;  // speech history
constexpr int pitch_min = 20;
constexpr int pitch_max = 143;
constexpr int interpol_size = 10 + 1;
constexpr int interpol_taps = 10;
constexpr int up_sample = 3;
constexpr int16_t gamma1 = 24576;  // 0.75, weighting filter
constexpr int16_t sharp_max = 13017;
constexpr int16_t sharp_min = 3277;
constexpr int parameter_count = 11;
constexpr int frame_bytes = 10;

// LSP quantisation.
constexpr int half_order = 5;
constexpr int ma_order = 4;
constexpr int ma_modes = 2;
constexpr int cb1_bits = 7;
constexpr int cb2_bits = 5;
constexpr int cb1_size = 1 << cb1_bits;
constexpr int cb2_size = 1 << cb2_bits;
constexpr int16_t lsf_low_limit = 40;
constexpr int16_t lsf_high_limit = 25681;
constexpr int16_t lsf_gap1 = 10;
constexpr int16_t lsf_gap2 = 5;
constexpr int16_t lsf_gap3 = 321;
constexpr int grid_points = 50;
constexpr int16_t pi_04 = 1029;
constexpr int16_t pi_92 = 23677;
constexpr int16_t const_10 = 10 * (1 << 11);
constexpr int16_t const_12 = 19661;

// Gain quantisation.
constexpr int gain_cb1_bits = 3;
constexpr int gain_cb2_bits = 4;
constexpr int gain_cb1_size = 1 << gain_cb1_bits;
constexpr int gain_cb2_size = 1 << gain_cb2_bits;
constexpr int gain_cand1 = 4;
constexpr int gain_cand2 = 8;
constexpr int16_t inv_coef = -17103;
constexpr int16_t gain_pit_clip = 15564;  // Q14, when taming
constexpr int16_t gain_pit_clip2 = 481;   // Q9
constexpr int16_t gain_pit_0999 = 16383;
constexpr int32_t taming_threshold = 983040000;

// Fixed codebook.
constexpr int rr_size = 616;
constexpr int track_positions = 8;
constexpr int track_step = 5;
constexpr int pair_size = 64;

// Post-filter.
constexpr int pst_impulse_size = 22;
constexpr int16_t gamma_p = 16384;
constexpr int16_t inv_gamma_p = 21845;
constexpr int16_t gamma_p_2 = 10923;
constexpr int16_t gamma2_pst = 18022;
constexpr int16_t gamma1_pst = 22938;
constexpr int16_t tilt_mu = 26214;
constexpr int16_t agc_fac = 29491;
constexpr int16_t agc_fac1 = 32767 - agc_fac;

extern const int16_t ham_window[window_size];
extern const int16_t lag_h[order + 2];
extern const int16_t lag_l[order + 2];
extern const int16_t cos_table[64];
extern const int16_t slope_cos[64];
extern const int16_t slope_acos[64];
extern const int16_t lsp_cb1[cb1_size][order];
extern const int16_t lsp_cb2[cb2_size][order];
extern const int16_t ma_pred[ma_modes][ma_order][order];
extern const int16_t ma_pred_sum[ma_modes][order];
extern const int16_t ma_pred_sum_inv[ma_modes][order];
extern const int16_t lsp_grid[grid_points + 1];
extern const int16_t lsf_reset[order];
extern const int16_t inter_3l[up_sample * interpol_taps + 1];
extern const int16_t gain_pred[4];
extern const int16_t gain_cb1[gain_cb1_size][2];
extern const int16_t gain_cb2[gain_cb2_size][2];
extern const int16_t gain_map1[gain_cb1_size];
extern const int16_t gain_map2[gain_cb2_size];
extern const int16_t gain_imap1[gain_cb1_size];
extern const int16_t gain_imap2[gain_cb2_size];
extern const int16_t gain_coef[2][2];
extern const int32_t gain_coef32[2][2];
extern const int16_t gain_thr1[gain_cb1_size - gain_cand1];
extern const int16_t gain_thr2[gain_cb2_size - gain_cand2];
extern const int16_t hp100_b[3];
extern const int16_t hp100_a[3];
extern const int16_t hp140_b[3];
extern const int16_t hp140_a[3];
extern const int16_t tab_pow[33];
extern const int16_t tab_log[33];
extern const int16_t tab_sqr[49];
extern const int bit_counts[parameter_count];

// Taming zone of a lag: lag / 40 (0 to 3).
inline int16_t tame_zone(int lag) { return static_cast<int16_t>(lag / 40); }

}  // namespace g729
