#include "media/codecs/g722.h"

#include <cstring>

namespace g722 {

const int16_t encoder::q6[32] = {0,    35,   72,   110,  150,  190,  233,  276,
                                 323,  370,  422,  473,  530,  587,  650,  714,
                                 786,  858,  940,  1023, 1121, 1219, 1339, 1458,
                                 1612, 1765, 1980, 2195, 2557, 2919, 0,    0};
const int16_t encoder::iln[32] = {0,  63, 62, 31, 30, 29, 28, 27, 26, 25, 24,
                                  23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13,
                                  12, 11, 10, 9,  8,  7,  6,  5,  4,  0};
const int16_t encoder::ilp[32] = {0,  61, 60, 59, 58, 57, 56, 55, 54, 53, 52,
                                  51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41,
                                  40, 39, 38, 37, 36, 35, 34, 33, 32, 0};
const int16_t encoder::qm4[16] = {0,     -20456, -12896, -8968, -6288, -4240,
                                  -2584, -1200,  20456,  12896, 8968,  6288,
                                  4240,  2584,   1200,   0};
const int16_t encoder::wl[8] = {-60, -30, 58, 172, 334, 538, 1198, 3042};
const int16_t encoder::rl42[16] = {0, 7, 6, 5, 4, 3, 2, 1,
                                   7, 6, 5, 4, 3, 2, 1, 0};
const int16_t encoder::ilb[32] = {
    2048, 2093, 2139, 2186, 2233, 2282, 2332, 2383, 2435, 2489, 2543,
    2599, 2656, 2714, 2774, 2834, 2896, 2960, 3025, 3091, 3158, 3228,
    3298, 3371, 3444, 3520, 3597, 3676, 3756, 3838, 3922, 4008};
const int16_t encoder::ihn[3] = {0, 1, 0};
const int16_t encoder::ihp[3] = {0, 3, 2};
const int16_t encoder::qm2[4] = {-7408, -1616, 7408, 1616};
const int16_t encoder::wh[3] = {0, -214, 798};
const int16_t encoder::rh2[4] = {2, 1, 2, 1};

const int16_t decoder::qm6[64] = {
    -136,   -136,   -136,   -136,   -24808, -21904, -19008, -16704,
    -14984, -13512, -12280, -11192, -10232, -9360,  -8576,  -7856,
    -7192,  -6576,  -6000,  -5456,  -4944,  -4464,  -4008,  -3576,
    -3168,  -2776,  -2400,  -2032,  -1688,  -1360,  -1040,  -728,
    24808,  21904,  19008,  16704,  14984,  13512,  12280,  11192,
    10232,  9360,   8576,   7856,   7192,   6576,   6000,   5456,
    4944,   4464,   4008,   3576,   3168,   2776,   2400,   2032,
    1688,   1360,   1040,   728,    432,    136,    -432,   -136};
const int16_t decoder::qm4[16] = {0,     -20456, -12896, -8968, -6288, -4240,
                                  -2584, -1200,  20456,  12896, 8968,  6288,
                                  4240,  2584,   1200,   0};
const int16_t decoder::qm2[4] = {-7408, -1616, 7408, 1616};
const int16_t decoder::wl[8] = {-60, -30, 58, 172, 334, 538, 1198, 3042};
const int16_t decoder::rl42[16] = {0, 7, 6, 5, 4, 3, 2, 1,
                                   7, 6, 5, 4, 3, 2, 1, 0};
const int16_t decoder::ilb[32] = {
    2048, 2093, 2139, 2186, 2233, 2282, 2332, 2383, 2435, 2489, 2543,
    2599, 2656, 2714, 2774, 2834, 2896, 2960, 3025, 3091, 3158, 3228,
    3298, 3371, 3444, 3520, 3597, 3676, 3756, 3838, 3922, 4008};
const int16_t decoder::wh[3] = {0, -214, 798};
const int16_t decoder::rh2[4] = {2, 1, 2, 1};

}  // namespace g722

namespace {

// Quadrature mirror filter coefficients h(0)..h(23), symmetric.
constexpr int32_t qmf_h[24] = {3,    -11,  -11,  53,   12,   -156, 32,   362,
                               -210, -805, 951,  3876, 3876, 951,  -805, -210,
                               362,  32,   -156, 12,   53,   -11,  -11,  3};

inline int32_t saturate(int32_t v) {
  return v > 32767 ? 32767 : v < -32768 ? -32768 : v;
}

inline int32_t limit15(int32_t v) {
  return v > 16383 ? 16383 : v < -16384 ? -16384 : v;
}

void reset_band(g722::band_state& b, int32_t det) {
  std::memset(&b, 0, sizeof b);
  b.det = det;
}

// The predictor adaptation and the next signal estimate after the quantized
// difference d.
void adapt_predictor(g722::band_state& band, int32_t d) {
  g722_band_predictor& b = band.predictor;
  b.d[0] = d;
  b.r[0] = saturate(band.s + d);
  b.p[0] = saturate(b.sz + d);

  // Second pole coefficient.
  for (int i = 0; i < 3; ++i) b.sg[i] = b.p[i] >> 15;
  int32_t wd1 = saturate(b.a[1] * 4);
  int32_t wd2 = b.sg[0] == b.sg[1] ? -wd1 : wd1;
  if (wd2 > 32767) wd2 = 32767;
  int32_t wd3 = (wd2 >> 7) + (b.sg[0] == b.sg[2] ? 128 : -128);
  wd3 += (b.a[2] * 32512) >> 15;
  if (wd3 > 12288) wd3 = 12288;
  if (wd3 < -12288) wd3 = -12288;
  b.ap[2] = wd3;

  // First pole coefficient, within the limit the second sets.
  wd1 = b.sg[0] == b.sg[1] ? 192 : -192;
  wd2 = (b.a[1] * 32640) >> 15;
  b.ap[1] = saturate(wd1 + wd2);
  wd3 = saturate(15360 - b.ap[2]);
  if (b.ap[1] > wd3) b.ap[1] = wd3;
  if (b.ap[1] < -wd3) b.ap[1] = -wd3;

  // Delays of the poles, then the pole section.
  b.r[2] = b.r[1];
  b.r[1] = b.r[0];
  b.p[2] = b.p[1];
  b.p[1] = b.p[0];
  b.a[2] = b.ap[2];
  b.a[1] = b.ap[1];
  wd1 = (b.a[1] * saturate(b.r[1] + b.r[1])) >> 15;
  wd2 = (b.a[2] * saturate(b.r[2] + b.r[2])) >> 15;
  b.sp = saturate(wd1 + wd2);

  // Zero coefficients from the signs of the delayed differences, the delay,
  // and the zero section, in one pass.
  int32_t step = d == 0 ? 0 : 128;
  int32_t sign = d >> 15;
  b.sg[0] = sign;
  int32_t sz = 0;
  for (int i = 6; i > 0; --i) {
    b.sg[i] = b.d[i] >> 15;
    int32_t bi =
        saturate((b.sg[i] == sign ? step : -step) + ((b.b[i] * 32640) >> 15));
    b.bp[i] = bi;
    b.b[i] = bi;
    b.d[i] = b.d[i - 1];
    sz += (bi * saturate(b.d[i] + b.d[i])) >> 15;
  }
  b.sz = saturate(sz);
  band.s = saturate(b.sp + b.sz);
}

// The scale factor from its logarithm; shift_base 8 for the low band, 10 for
// the high band.
int32_t scale_of(const int16_t* ilb, int32_t nb, int shift_base) {
  int32_t wd1 = (nb >> 6) & 31;
  int32_t wd2 = shift_base - (nb >> 11);
  int32_t wd3 = wd2 < 0 ? ilb[wd1] << -wd2 : ilb[wd1] >> wd2;
  return wd3 << 2;
}

// Low band: the 4-bit truncation of code drives the adaptation.
template <class tables>
void adapt_low(g722::band_state& band, int code) {
  int ril = code >> 2;
  int32_t dlow = (band.det * tables::qm4[ril]) >> 15;
  int32_t nb = ((band.nb * 127) >> 7) + tables::wl[tables::rl42[ril]];
  band.nb = nb < 0 ? 0 : nb > 18432 ? 18432 : nb;
  band.det = scale_of(tables::ilb, band.nb, 8);
  adapt_predictor(band, dlow);
}

template <class tables>
void adapt_high(g722::band_state& band, int code) {
  int32_t dhigh = (band.det * tables::qm2[code]) >> 15;
  int32_t nb = ((band.nb * 127) >> 7) + tables::wh[tables::rh2[code]];
  band.nb = nb < 0 ? 0 : nb > 22528 ? 22528 : nb;
  band.det = scale_of(tables::ilb, band.nb, 10);
  adapt_predictor(band, dhigh);
}

}  // namespace

namespace g722 {

void encoder::reset() {
  reset_band(low, 32);
  reset_band(high, 8);
  std::memset(qmf, 0, sizeof qmf);
}

uint8_t encoder::encode(int first, int second) {
  std::memmove(qmf + 2, qmf, sizeof(int32_t) * 22);
  qmf[1] = first;
  qmf[0] = second;
  int32_t even = 0, odd = 0;
  for (int i = 0; i < 24; i += 2) {
    even += qmf[i] * qmf_h[i];
    odd += qmf[i + 1] * qmf_h[i + 1];
  }
  int32_t xl = (even + odd) >> 13;
  int32_t xh = (even - odd) >> 13;

  int32_t el = saturate(xl - low.s);
  int32_t wd = el >= 0 ? el : -(el + 1);
  int mil = 1;
  for (; mil < 30; ++mil)
    if (wd < ((q6[mil] * low.det) >> 12)) break;
  int ilow = el < 0 ? iln[mil] : ilp[mil];
  adapt_low<encoder>(low, ilow);

  int32_t eh = saturate(xh - high.s);
  wd = eh >= 0 ? eh : -(eh + 1);
  int mih = wd >= ((564 * high.det) >> 12) ? 2 : 1;
  int ihigh = eh < 0 ? ihn[mih] : ihp[mih];
  adapt_high<encoder>(high, ihigh);

  return static_cast<uint8_t>(ihigh << 6 | ilow);
}

void decoder::reset() {
  reset_band(low, 32);
  reset_band(high, 8);
  std::memset(qmf_difference, 0, sizeof qmf_difference);
  std::memset(qmf_sum, 0, sizeof qmf_sum);
}

void decoder::decode_wideband(int low_code, int high_code, int& first,
                              int& second) {
  low_code &= 63;
  high_code &= 3;
  int32_t rlow = limit15(low.s + ((low.det * qm6[low_code]) >> 15));
  adapt_low<decoder>(low, low_code);
  int32_t rhigh = limit15(high.s + ((high.det * qm2[high_code]) >> 15));
  adapt_high<decoder>(high, high_code);

  std::memmove(qmf_difference + 1, qmf_difference, sizeof(int32_t) * 11);
  std::memmove(qmf_sum + 1, qmf_sum, sizeof(int32_t) * 11);
  qmf_difference[0] = rlow - rhigh;
  qmf_sum[0] = rlow + rhigh;
  int32_t out1 = 0, out2 = 0;
  for (int k = 0; k < 12; ++k) {
    out1 += qmf_h[2 * k] * qmf_difference[k];
    out2 += qmf_h[2 * k + 1] * qmf_sum[k];
  }
  first = out1 >> 12;
  second = out2 >> 12;
}

int decoder::decode(int low_code, int high_code) {
  int first, second;
  decode_wideband(low_code, high_code, first, second);
  return (first + second) / 2;
}

}  // namespace g722

void g722_codec::reset() {
  decoder.reset();
  encoder.reset();
  previous = 0;
}

void g722_codec::encode(int count, const int16_t* samples, uint8_t* octets) {
  for (int i = 0; i < count; ++i) {
    // Half of the 16-bit sample, so that the coder's samples doubled (as
    // peers read and write them) give back the exchange's level.
    int x = samples[i] / 2;
    int m = (previous + x) / 2;
    previous = static_cast<int16_t>(x);
    octets[i] = encoder.encode(m, x);
  }
}

void g722_codec::decode(int count, const uint8_t* octets, int16_t* samples) {
  for (int i = 0; i < count; ++i) {
    int v = decoder.decode(octets[i] & 63, octets[i] >> 6) * 2;
    samples[i] = static_cast<int16_t>(v > 32767    ? 32767
                                      : v < -32768 ? -32768
                                                   : v);
  }
}
