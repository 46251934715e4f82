#include "media/codecs/g726.h"

namespace {

// Per code-word size: quantizer decision levels of the log-domain magnitude
// (normalised by the scale factor), and per code word the reconstruction
// level DQLN, the scale-factor multiplier WI and the transition value FI.
struct g726_tables {
  int levels;
  const int16_t* decision;
  const int16_t* dqln;
  const int16_t* wi;
  const int8_t* fi;
};

constexpr int16_t decision2[] = {261};
constexpr int16_t dqln2[] = {116, 365, 365, 116};
constexpr int16_t wi2[] = {-22, 439, 439, -22};
constexpr int8_t fi2[] = {0, 7, 7, 0};

constexpr int16_t decision3[] = {8, 218, 331};
constexpr int16_t dqln3[] = {-2048, 135, 273, 373, 373, 273, 135, -2048};
constexpr int16_t wi3[] = {-4, 30, 137, 582, 582, 137, 30, -4};
constexpr int8_t fi3[] = {0, 1, 2, 7, 7, 2, 1, 0};

constexpr int16_t decision4[] = {-124, 80, 178, 246, 300, 349, 400};
constexpr int16_t dqln4[] = {-2048, 4,   135, 213, 273, 323, 373, 425,
                             425,   373, 323, 273, 213, 135, 4,   -2048};
constexpr int16_t wi4[] = {-12,  18,  41,  64,  112, 198, 355, 1122,
                           1122, 355, 198, 112, 64,  41,  18,  -12};
constexpr int8_t fi4[] = {0, 0, 0, 1, 1, 1, 3, 7, 7, 3, 1, 1, 1, 0, 0, 0};

constexpr int16_t decision5[] = {-122, -16, 68,  139, 198, 250, 298, 339,
                                 378,  413, 445, 475, 502, 528, 553};
constexpr int16_t dqln5[] = {-2048, -66, 28,  104, 169, 224, 274, 318,
                             358,   395, 429, 459, 488, 514, 539, 566,
                             566,   539, 514, 488, 459, 429, 395, 358,
                             318,   274, 224, 169, 104, 28,  -66, -2048};
constexpr int16_t wi5[] = {14,  14,  24,  39,  40,  41,  58,  100,
                           141, 179, 219, 280, 358, 440, 529, 696,
                           696, 529, 440, 358, 280, 219, 179, 141,
                           100, 58,  41,  40,  39,  24,  14,  14};
constexpr int8_t fi5[] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 3, 4, 5, 6, 6,
                          6, 6, 5, 4, 3, 2, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};

constexpr g726_tables tables[] = {
    {1, decision2, dqln2, wi2, fi2},
    {3, decision3, dqln3, wi3, fi3},
    {7, decision4, dqln4, wi4, fi4},
    {15, decision5, dqln5, wi5, fi5},
};

constexpr int32_t float_zero = 32;

inline int16_t wrap16(int32_t v) { return static_cast<int16_t>(v); }

// Number of significant bits of a non-negative value (0 for 0).
inline int bit_length(int32_t v) { return v ? 32 - __builtin_clz(v) : 0; }

// A signed magnitude to the 11-bit floating-point form.
inline int32_t to_float(int sign, int32_t mag) {
  int exp = bit_length(mag);
  int32_t mant = mag ? (mag << 6) >> exp : 32;
  return (sign << 10) + (exp << 6) + mant;
}

// One predictor product: coefficient an (16-bit) times a delayed value in
// floating-point form, as a 16-bit two's complement value.
inline int32_t fmult(int32_t an, int32_t srn) {
  int ans = an < 0;
  int32_t anmag = ans ? ((-an + 3) >> 2) & 8191 : an >> 2;
  int anexp = bit_length(anmag);
  int32_t anmant = anmag ? (anmag << 6) >> anexp : 32;
  int srns = (srn >> 10) & 1;
  int srnexp = (srn >> 6) & 15;
  int32_t srnmant = srn & 63;
  int wexp = srnexp + anexp;
  int32_t wmant = (srnmant * anmant + 48) >> 4;
  int32_t wmag = wexp <= 26 ? (wmant << 7) >> (26 - wexp)
                            : ((wmant << 7) << (wexp - 26)) & 32767;
  return (srns ^ ans) ? -wmag : wmag;
}

struct prediction {
  int32_t se;   // signal estimate, 15 bits
  int32_t sez;  // partial estimate of the zero section
};

prediction predict(const g726_state& s) {
  int32_t sezi = 0;
  for (int i = 0; i < 6; ++i) sezi += fmult(s.b[i], s.dq[i]);
  sezi = wrap16(sezi);
  int32_t sei = wrap16(sezi + fmult(s.a[0], s.sr[0]) + fmult(s.a[1], s.sr[1]));
  return {sei >> 1, sezi >> 1};
}

// The quantizer scale factor Y from YU, YL and the speed control AP.
int32_t scale_factor(const g726_state& s) {
  int32_t al = s.ap >= 256 ? 64 : s.ap >> 2;
  int32_t ylp = s.yl >> 6;
  int32_t dif = s.yu - ylp;
  int32_t prod = dif >= 0 ? (dif * al) >> 6 : -((-dif * al) >> 6);
  return (ylp + prod) & 8191;
}

// Inverse quantization, reconstruction and every adaptation for code word i;
// returns the reconstructed signal SR (16 bits).
int32_t reconstruct_and_adapt(g726_state& s, const g726_tables& t, int i,
                              int32_t y, const prediction& p) {
  int dqs = i >> (s.bits - 1);
  int32_t dql = t.dqln[i] + (y >> 2);
  int32_t dqmag = 0;
  if (dql >= 0) {
    int dex = (dql >> 7) & 15;
    int32_t dqt = 128 + (dql & 127);
    dqmag = (dqt << 7) >> (14 - dex);
  }
  int32_t dq = dqs ? -dqmag : dqmag;
  int32_t sr = wrap16(p.se + dq);
  int32_t dqsez = wrap16(p.sez + dq);
  int pk0 = dqsez < 0;
  bool sigpk = dqsez == 0;

  // Transition detector, on the delayed TD and YL.
  int32_t ylint = s.yl >> 15;
  int32_t ylfrac = (s.yl >> 10) & 31;
  int32_t thr2 = ylint > 9 ? 31 << 10 : (32 + ylfrac) << ylint;
  int32_t dqthr = (thr2 + (thr2 >> 1)) >> 1;
  bool tr = s.td == 1 && dqmag > dqthr;

  // Pole predictor: A2 first, A1 within the limits the new A2 sets.
  int32_t a1 = s.a[0], a2 = s.a[1];
  int32_t a2p = a2 - (a2 >> 7);
  if (!sigpk) {
    int32_t fa1 = a1 < -8191 ? -8191 * 4 : a1 > 8191 ? 8191 * 4 : a1 * 4;
    int32_t fa = (pk0 ^ s.pk[0]) ? fa1 : -fa1;
    a2p += (((pk0 ^ s.pk[1]) ? -16384 : 16384) + fa) >> 7;
  }
  a2p = wrap16(a2p);
  if (a2p < -12288) a2p = -12288;
  if (a2p > 12288) a2p = 12288;
  int32_t a1p = a1 - (a1 >> 8);
  if (!sigpk) a1p += (pk0 ^ s.pk[0]) ? -192 : 192;
  a1p = wrap16(a1p);
  int32_t a1ul = 15360 - a2p;
  if (a1p > a1ul) a1p = a1ul;
  if (a1p < -a1ul) a1p = -a1ul;
  int tdp = a2p < -11776;

  // Zero predictor (leakage 2^-9 for 5-bit words, else 2^-8).
  int leak = s.bits == 5 ? 9 : 8;
  for (int n = 0; n < 6; ++n) {
    int32_t bn = s.b[n] - (s.b[n] >> leak);
    if (dqmag) bn += (((s.dq[n] >> 10) & 1) ^ dqs) ? -128 : 128;
    s.b[n] = tr ? 0 : wrap16(bn);
  }
  s.a[0] = tr ? 0 : a1p;
  s.a[1] = tr ? 0 : a2p;
  s.td = tr ? 0 : tdp;

  // Speed control.
  int32_t fi = t.fi[i];
  s.dms = (s.dms + (((fi << 9) - s.dms) >> 5)) & 4095;
  s.dml = (s.dml + (((fi << 11) - s.dml) >> 7)) & 16383;
  int32_t difm = (s.dms << 2) - s.dml;
  if (difm < 0) difm = -difm;
  int ax = (y >= 1536 && difm < (s.dml >> 3) && tdp == 0) ? 0 : 1;
  int32_t app = (s.ap + (((ax << 9) - s.ap) >> 4)) & 1023;
  s.ap = tr ? 256 : app;

  // Scale factors.
  int32_t yut = (y + (((t.wi[i] << 5) - y) >> 5)) & 8191;
  int32_t yup = yut < 544 ? 544 : yut > 5120 ? 5120 : yut;
  s.yu = yup;
  s.yl = (s.yl + yup + ((-s.yl) >> 6)) & 524287;

  // Delays.
  for (int n = 5; n > 0; --n) s.dq[n] = s.dq[n - 1];
  s.dq[0] = to_float(dqs, dqmag);
  s.sr[1] = s.sr[0];
  s.sr[0] = sr < 0 ? to_float(1, (-sr) & 32767) : to_float(0, sr);
  s.pk[1] = s.pk[0];
  s.pk[0] = pk0;
  return sr;
}

const g726_tables& tables_of(const g726_state& s) { return tables[s.bits - 2]; }

}  // namespace

void g726_init(g726_state& s) {
  s = g726_state{};
  s.bits = 4;
  for (int32_t& v : s.dq) v = float_zero;
  s.sr[0] = s.sr[1] = float_zero;
  s.yl = 34816;
  s.yu = 544;
}

void g726_set_bits(g726_state& s, int bits) {
  s.bits = bits >= 2 && bits <= 5 ? bits : 4;
}

int g726_encode(g726_state& s, int16_t sample) {
  const g726_tables& t = tables_of(s);
  int32_t sl = sample >> 2;
  prediction p = predict(s);
  int32_t y = scale_factor(s);

  int32_t d = sl - p.se;
  int ds = d < 0;
  int32_t dmag = ds ? -d : d;
  int exp = dmag ? bit_length(dmag) - 1 : 0;
  int32_t dl = (exp << 7) + (((dmag << 7) >> exp) & 127);
  int32_t dln = dl - (y >> 2);
  int mag = 0;
  while (mag < t.levels && dln >= t.decision[mag]) ++mag;
  int top = (1 << s.bits) - 1;
  int i;
  if (s.bits == 2)
    i = ds ? top - mag : mag;
  else
    i = ds ? top - mag : mag == 0 ? top : mag;

  reconstruct_and_adapt(s, t, i, y, p);
  return i;
}

int16_t g726_decode(g726_state& s, int code) {
  const g726_tables& t = tables_of(s);
  int i = code & ((1 << s.bits) - 1);
  prediction p = predict(s);
  int32_t y = scale_factor(s);
  int32_t sr = reconstruct_and_adapt(s, t, i, y, p);
  if (sr > 8191) sr = 8191;
  if (sr < -8192) sr = -8192;
  return static_cast<int16_t>(sr * 4);
}
