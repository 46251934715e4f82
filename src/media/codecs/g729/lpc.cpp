// LP analysis of the encoder: windowed autocorrelation, lag window,
// Levinson-Durbin recursion and the LP to LSP conversion.
#include "media/codecs/g729/basic_ops.h"
#include "media/codecs/g729/dsp.h"
#include "media/codecs/g729/fast_sums.h"
#include "media/codecs/g729/g729.h"

namespace g729 {

// Derives a short-term prediction filter from windowed speech and then its line spectral pairs.
// autocorr, lag_window and levinson hand the correlations on as high and low halves in the
// L_Extract format. levinson and az_lsp each have a fallback: a nearly unstable filter is replaced
// by old_a from the state behind lrcodec_obj, and an incomplete root search by the caller's
// old_lsp. Overflow is a shared sticky flag, so the code here clears it before each operation it
// wants to test.
void autocorr(const int16_t* x, int16_t* r_h, int16_t* r_l) {
  int16_t y[window_size];
  for (int i = 0; i < window_size; ++i) y[i] = mult_r(x[i], ham_window[i]);
  int32_t sum;
  do {
    Overflow = 0;
    sum = energy_chain(1, y, window_size);  // 1: never all zeros
    if (Overflow != 0) {
      for (int i = 0; i < window_size; ++i) y[i] = shr(y[i], 2);
      // Set again so that the loop repeats on the scaled samples; each pass cuts the energy by
      // about 16, so it ends.
      Overflow = 1;
    }
  } while (Overflow != 0);
  // The start value 1 matters for silence: sum is then 1, norm is 30 and r_h[0] becomes 16384,
  // still a normalised divisor for levinson.
  int16_t norm = norm_l(sum);
  sum = L_shl(sum, norm);
  L_Extract(sum, &r_h[0], &r_l[0]);
  for (int i = 1; i <= order; ++i) {
    // 1 + 2 * energy fits (the loop above made sure), and no correlation
    // chain can exceed the energy: plain sums are exact.
    sum = plain_chain(0, y, y + i, window_size - i);
    sum = L_shl(sum, norm);
    L_Extract(sum, &r_h[i], &r_l[i]);
  }
}

void lag_window(int16_t* r_h, int16_t* r_l) {
  // Lag 0 stays as it is, so table entry i - 1 belongs to lag i.
  for (int i = 1; i <= order; ++i) {
    int32_t x = Mpy_32(r_h[i], r_l[i], lag_h[i - 1], lag_l[i - 1]);
    L_Extract(x, &r_h[i], &r_l[i]);
  }
}

namespace {

// alpha * (1 - K^2), normalised; returns the normalisation shift.
int16_t next_alpha(int16_t kh, int16_t kl, int16_t* alp_h, int16_t* alp_l) {
  int32_t t = Mpy_32(kh, kl, kh, kl);
  // Truncation can make a tiny square negative: kh = -1 with kl = 32767 gives 2 - 2 - 2 = -2.
  t = L_abs(t);
  t = L_sub(max_32, t);
  int16_t hi, lo;
  L_Extract(t, &hi, &lo);
  t = Mpy_32(*alp_h, *alp_l, hi, lo);
  int16_t n = norm_l(t);
  t = L_shl(t, n);
  L_Extract(t, alp_h, alp_l);
  return n;
}

}  // namespace

void levinson(const int16_t* rh, const int16_t* rl, int16_t* a, int16_t* rc) {
  g729_state& st = *lrcodec_obj;
  int16_t ah[order_1], al[order_1], anh[order_1], anl[order_1];
  int16_t kh, kl;
  int32_t t1 = L_Comp(rh[1], rl[1]);
  int32_t t2 = L_abs(t1);
  // Div_32 takes a non-negative numerator no larger than its normalised divisor, so the sign is
  // removed here and put back, inverted, below.
  int32_t t0 = Div_32(t2, rh[0], rl[0]);
  if (t1 > 0) t0 = L_negate(t0);
  L_Extract(t0, &kh, &kl);
  rc[0] = kh;
  t0 = L_shr(t0, 4);
  L_Extract(t0, &ah[1], &al[1]);
  int16_t alp_h = rh[0], alp_l = rl[0];
  int16_t alp_exp = next_alpha(kh, kl, &alp_h, &alp_l);
  for (int i = 2; i <= order; ++i) {
    t0 = 0;
    for (int j = 1; j < i; ++j)
      t0 = L_add(t0, Mpy_32(rh[j], rl[j], ah[i - j], al[i - j]));
    t0 = L_shl(t0, 4);
    t1 = L_Comp(rh[i], rl[i]);
    t0 = L_add(t0, t1);
    t1 = L_abs(t0);
    t2 = Div_32(t1, alp_h, alp_l);
    if (t0 > 0) t2 = L_negate(t2);
    // alp_h and alp_l were shifted left by alp_exp in total, which made the quotient too small by
    // that many bits.
    t2 = L_shl(t2, alp_exp);
    L_Extract(t2, &kh, &kl);
    rc[i - 1] = kh;
    // 32750 is about 0.9995 in Q15. On this path old_a and old_rc stay unchanged, and only rc[0]
    // and rc[1] are replaced; later entries keep what this call wrote.
    if (sub(abs_s(kh), 32750) > 0) {  // unstable: keep the last filter
      for (int j = 0; j <= order; ++j) a[j] = st.old_a[j];
      rc[0] = st.old_rc[0];
      rc[1] = st.old_rc[1];
      return;
    }
    // Each new coefficient needs the former values at both j and i - j, so the results go to anh
    // and anl and are copied back afterwards.
    for (int j = 1; j < i; ++j) {
      t0 = Mpy_32(kh, kl, ah[i - j], al[i - j]);
      t0 = L_add(t0, L_Comp(ah[j], al[j]));
      L_Extract(t0, &anh[j], &anl[j]);
    }
    t2 = L_shr(t2, 4);
    L_Extract(t2, &anh[i], &anl[i]);
    alp_exp = add(alp_exp, next_alpha(kh, kl, &alp_h, &alp_l));
    for (int j = 1; j <= i; ++j) {
      ah[j] = anh[j];
      al[j] = anl[j];
    }
  }
  a[0] = 4096;
  for (int i = 1; i <= order; ++i) {
    t0 = L_Comp(ah[i], al[i]);
    // Q27 shifted by one and rounded to the high half is Q12: 134217728 (1.0) becomes 4096.
    // old_a[0] must already hold 4096, as the loop starts at 1.
    st.old_a[i] = a[i] = round16(L_shl(t0, 1));
  }
  st.old_rc[0] = rc[0];
  st.old_rc[1] = rc[1];
}

namespace {

// Chebyshev series of order 5 at x; q selects coefficients in Q11 (11) or
// Q10 (10). Result in Q14.
int16_t chebps(int16_t x, const int16_t* f, int q) {
  int16_t b2_h = q == 11 ? 256 : 128, b2_l = 0;
  int16_t b1_h, b1_l, b0_h, b0_l;
  int32_t t = L_mult(x, q == 11 ? 512 : 256);
  t = L_mac(t, f[1], 4096);
  L_Extract(t, &b1_h, &b1_l);
  int i = 2;
  for (; i < half_order; ++i) {
    t = Mpy_32_16(b1_h, b1_l, x);
    t = L_shl(t, 1);
    // Subtracts b2 in two steps: the high half by a multiplication with -1, the low half on the
    // next line.
    t = L_mac(t, b2_h, -32768);
    t = L_msu(t, b2_l, 1);
    t = L_mac(t, f[i], 4096);
    L_Extract(t, &b0_h, &b0_l);
    b2_l = b1_l;
    b2_h = b1_h;
    b1_l = b0_l;
    b1_h = b0_h;
  }
  t = Mpy_32_16(b1_h, b1_l, x);
  t = L_mac(t, b2_h, -32768);
  t = L_msu(t, b2_l, 1);
  // The last coefficient counts half, hence 2048 in place of 4096; i is half_order here.
  t = L_mac(t, f[i], 2048);
  t = L_shl(t, q == 11 ? 6 : 7);
  return extract_h(t);
}

// Sum and difference polynomials of A(z) in Q(q); false on overflow.
bool lsp_polynomials(const int16_t* a, int16_t* f1, int16_t* f2, int q) {
  bool ovf = false;
  int16_t one = q == 11 ? 2048 : 1024;
  int16_t half = q == 11 ? 16384 : 8192;
  f1[0] = one;
  f2[0] = one;
  for (int i = 0; i < half_order; ++i) {
    Overflow = 0;
    int32_t t = L_mult(a[i + 1], half);
    t = L_mac(t, a[order - i], half);
    int16_t x = extract_h(t);
    if (Overflow) ovf = true;
    Overflow = 0;
    // Subtracting the preceding term divides out the factor 1 + z^-1; the addition for f2 does the
    // same for 1 - z^-1.
    f1[i + 1] = sub(x, f1[i]);
    if (Overflow) ovf = true;
    Overflow = 0;
    t = L_mult(a[i + 1], half);
    t = L_msu(t, a[order - i], half);
    x = extract_h(t);
    if (Overflow) ovf = true;
    Overflow = 0;
    f2[i + 1] = add(x, f2[i]);
    if (Overflow) ovf = true;
  }
  return !ovf;
}

// Root between xlow and xhigh by two bisections and linear interpolation.
int16_t refine_root(int16_t xlow, int16_t ylow, int16_t xhigh, int16_t yhigh,
                    const int16_t* coef, int q) {
  for (int i = 0; i < 2; ++i) {
    int16_t xmid = add(shr(xlow, 1), shr(xhigh, 1));
    int16_t ymid = chebps(xmid, coef, q);
    if (L_mult(ylow, ymid) <= 0) {
      yhigh = ymid;
      xhigh = xmid;
    } else {
      ylow = ymid;
      xlow = xmid;
    }
  }
  int16_t x = sub(xhigh, xlow);
  int16_t y = sub(yhigh, ylow);
  if (y == 0) return xlow;
  int16_t sign = y;
  y = abs_s(y);
  int16_t e = norm_s(y);
  y = shl(y, e);
  // y is normalised to at least 16384, so the numerator 16383 stays below it as div_s requires.
  y = div_s(16383, y);
  int32_t t = L_mult(x, y);
  // Leaves x / y in Q10. With x = 64 and y = 1024, e is 4, div_s gives 32766 and the shift by 16
  // leaves 63.
  t = L_shr(t, sub(20, e));
  y = extract_l(t);
  if (sign < 0) y = negate(y);
  t = L_mult(ylow, y);
  t = L_shr(t, 11);
  return sub(xlow, extract_l(t));
}

}  // namespace

void az_lsp(const int16_t* a, int16_t* lsp, const int16_t* old_lsp) {
  int16_t f1[half_order + 1], f2[half_order + 1];
  int q = 11;
  if (!lsp_polynomials(a, f1, f2, 11)) {
    q = 10;
    lsp_polynomials(a, f1, f2, 10);
  }
  int nf = 0;
  bool second = false;
  const int16_t* coef = f1;
  int16_t xlow = lsp_grid[0];
  int16_t ylow = chebps(xlow, coef, q);
  int j = 0;
  while (nf < order && j < grid_points) {
    ++j;
    int16_t xhigh = xlow;
    int16_t yhigh = ylow;
    xlow = lsp_grid[j];
    ylow = chebps(xlow, coef, q);
    if (L_mult(ylow, yhigh) <= 0) {
      int16_t xint = refine_root(xlow, ylow, xhigh, yhigh, coef, q);
      lsp[nf++] = xint;
      // Roots of f1 and f2 alternate, so the search goes on from this root with the other
      // polynomial, and ylow must be computed afresh for it.
      xlow = xint;
      second = !second;
      coef = second ? f2 : f1;
      ylow = chebps(xlow, coef, q);
    }
  }
  // Too few roots discard the ones already found too, so lsp never mixes two frames.
  if (nf < order)
    for (int i = 0; i < order; ++i) lsp[i] = old_lsp[i];
}

}  // namespace g729
