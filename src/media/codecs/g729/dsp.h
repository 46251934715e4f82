// Building blocks of the G.729 Annex A coder, shared by encoder, decoder
// and post-filter. Routines that keep memory reach it through lrcodec_obj.
#pragma once

#include <cstdint>

namespace g729 {

// Filters (LP coefficients a[0..10] in Q12).
void syn_filt(const int16_t* a, const int16_t* x, int16_t* y, int n,
              int16_t* mem, bool update);
void residu(const int16_t* a, const int16_t* x, int16_t* y, int n);
void weight_az(const int16_t* a, int16_t gamma, int16_t* ap);
void copy16(const int16_t* from, int16_t* to, int n);
void zero16(int16_t* x, int n);

// LP analysis (encoder).
void autocorr(const int16_t* x, int16_t* r_h, int16_t* r_l);
void lag_window(int16_t* r_h, int16_t* r_l);
void levinson(const int16_t* r_h, const int16_t* r_l, int16_t* a, int16_t* rc);
void az_lsp(const int16_t* a, int16_t* lsp, const int16_t* old_lsp);

// LSP conversions and LSP quantiser parts.
void lsp_az(const int16_t* lsp, int16_t* a);
void lsf_lsp2(const int16_t* lsf, int16_t* lsp);
void lsp_lsf2(const int16_t* lsp, int16_t* lsf);
void int_qlpc(const int16_t* lsp_old, const int16_t* lsp_new, int16_t* az);
void lsp_expand_1(int16_t* buf, int16_t gap);
void lsp_expand_2(int16_t* buf, int16_t gap);
void lsp_expand_1_2(int16_t* buf, int16_t gap);
void lsp_prev_extract(const int16_t* lsp, int16_t* lsp_ele,
                      const int16_t (*fg)[10], int16_t (*freq_prev)[10],
                      const int16_t* fg_sum_inv);
void lsp_get_quant(int code0, int code1, int code2, const int16_t (*fg)[10],
                   int16_t (*freq_prev)[10], int16_t* lspq,
                   const int16_t* fg_sum);
void qua_lsp(const int16_t* lsp, int16_t* lsp_q, int16_t* ana);
void d_lsp(const int16_t* prm, int16_t* lsp_q);

// Pitch.
int16_t pitch_ol_fast(const int16_t* signal);
int16_t pitch_fr3_fast(int16_t* exc, const int16_t* xn, const int16_t* h,
                       int16_t t0_min, int16_t t0_max, int i_subfr,
                       int16_t* pit_frac);
int16_t g_pitch(const int16_t* xn, const int16_t* y1, int16_t* g_coeff);
int16_t enc_lag3(int16_t t0, int16_t t0_frac, int16_t* t0_min, int16_t* t0_max,
                 int i_subfr);
void dec_lag3(int16_t index, int i_subfr, int16_t* t0, int16_t* t0_frac);
void pred_lt_3(int16_t* exc, int16_t t0, int16_t frac);
int16_t parity_pitch(int16_t index);
void cor_h_x(const int16_t* h, const int16_t* x, int16_t* d);

// Fixed codebook.
int16_t acelp_code_a(const int16_t* x, int16_t* h, int16_t t0,
                     int16_t pitch_sharp, int16_t* code, int16_t* y,
                     int16_t* sign);
void decod_acelp(int16_t sign, int16_t index, int16_t* cod);

// Gains.
void gain_predict(const int16_t* past_qua_en, const int16_t* code,
                  int16_t* gcode0, int16_t* exp_gcode0);
void gain_update(int16_t* past_qua_en, int32_t gbk12);
void corr_xy2(const int16_t* xn, const int16_t* y1, const int16_t* y2,
              int16_t* g_coeff, int16_t* exp_g_coeff);
int16_t qua_gain(const int16_t* code, const int16_t* g_coeff,
                 const int16_t* exp_coeff, int16_t* gain_pit, int16_t* gain_cod,
                 int16_t tameflag);
void dec_gain(int16_t index, const int16_t* code, int16_t* gain_pit,
              int16_t* gain_cod);
int16_t test_err(int16_t t0, int16_t t0_frac);
void update_exc_err(int16_t gain_pit, int16_t t0);

}  // namespace g729
