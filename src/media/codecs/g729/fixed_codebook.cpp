// Algebraic (fixed) codebook: 4 signed pulses in 40 samples, 17 bits, found
// by the depth-first search of Annex A; and its decoding.
#include "media/codecs/g729/basic_ops.h"
#include "media/codecs/g729/correlations.h"
#include "media/codecs/g729/dsp.h"

namespace g729 {

namespace {

// Q15 weights of 1/2 down to 1/16. Phase A holds a quarter of the pulse energy and phase B a
// sixteenth, with cross terms weighted twice as much as the diagonal ones.
constexpr int16_t q15_1_2 = 16384;
constexpr int16_t q15_1_4 = 8192;
constexpr int16_t q15_1_8 = 4096;
constexpr int16_t q15_1_16 = 2048;

// Index of a position within its track, without a division. 6554 lies just above 32768 / 5, so
// multiples of five come out exact: 5 * 6554 >> 15 is 1, while 6553 would give 0.
inline int16_t div5(int16_t i) { return mult(i, 6554); }

// Signs from dn (made absolute) and the cross terms multiplied by them.
void apply_signs(int16_t* dn, int16_t* sign_dn, int16_t* sign_dn_inv,
                 const rr_layout& r) {
  for (int i = 0; i < subframe_size; ++i) {
    // Zero counts as positive. After this loop dn is non-negative, which phase A relies on when it
    // starts its maximum at -1.
    if (dn[i] >= 0) {
      sign_dn[i] = max_16;
      sign_dn_inv[i] = min_16;
    } else {
      sign_dn[i] = min_16;
      sign_dn_inv[i] = max_16;
      dn[i] = negate(dn[i]);
    }
  }
  int16_t *p0 = r.i0i1, *p1 = r.i0i2, *p2 = r.i0i3, *p3 = r.i0i4;
  for (int i0 = 0; i0 < subframe_size; i0 += track_step) {
    // Taking the inverted signs when i0 is negative makes ps[i1] the product of both signs, so one
    // mult per term is enough. Multiplying by max_16 is not quite exact: 100 becomes 99.
    const int16_t* ps = sign_dn[i0] < 0 ? sign_dn_inv : sign_dn;
    for (int i1 = 1; i1 < subframe_size; i1 += track_step) {
      *p0 = mult(*p0, ps[i1]);
      ++p0;
      *p1 = mult(*p1, ps[i1 + 1]);
      ++p1;
      *p2 = mult(*p2, ps[i1 + 2]);
      ++p2;
      *p3 = mult(*p3, ps[i1 + 3]);
      ++p3;
    }
  }
  p0 = r.i1i2;
  p1 = r.i1i3;
  p2 = r.i1i4;
  for (int i1 = 1; i1 < subframe_size; i1 += track_step) {
    const int16_t* ps = sign_dn[i1] < 0 ? sign_dn_inv : sign_dn;
    for (int i2 = 2; i2 < subframe_size; i2 += track_step) {
      *p0 = mult(*p0, ps[i2]);
      ++p0;
      *p1 = mult(*p1, ps[i2 + 1]);
      ++p1;
      *p2 = mult(*p2, ps[i2 + 2]);
      ++p2;
    }
  }
  // Tracks 3 and 4 have no terms with each other, because the fourth pulse sits on one or the
  // other.
  p0 = r.i2i3;
  p1 = r.i2i4;
  for (int i2 = 2; i2 < subframe_size; i2 += track_step) {
    const int16_t* ps = sign_dn[i2] < 0 ? sign_dn_inv : sign_dn;
    for (int i3 = 3; i3 < subframe_size; i3 += track_step) {
      *p0 = mult(*p0, ps[i3]);
      ++p0;
      *p1 = mult(*p1, ps[i3 + 1]);
      ++p1;
    }
  }
}

// Best criterion of a phase: sq / alp; positions and sum carry over between
// phases as in the standard's search.
struct candidate {
  // A sq of -1 over an alp of 1 loses to the first pair that has a positive energy.
  int16_t sq = -1;
  int16_t alp = 1;
  int16_t ps = 0;
  int16_t ix = 0;
  int16_t iy = 0;
};

// Compares sq2 / alp_16 with c.sq / c.alp by cross-multiplying, which holds for positive energies.
// The test is strict, so a tie keeps the earlier pair.
inline bool better(int16_t sq2, int16_t alp_16, const candidate& c) {
  return L_msu(L_mult(c.alp, sq2), c.sq, alp_16) > 0;
}

// Phase A: the two largest dn of track ta, each paired with every position
// of track tb. diag_a: energies of ta; cross: terms of ta with tb, stepped
// by cross_step per tb position, with cross_row per ta position; diag_b:
// energies of tb.
void phase_a(const int16_t* dn, int ta, int tb, const int16_t* diag_a,
             const int16_t* cross, int cross_row, int cross_step,
             const int16_t* diag_b, candidate& c) {
  c.sq = -1;
  c.alp = 1;
  // No position equals -1, so the first pass skips nothing. The second pass skips the first pick
  // and thereby finds the second largest.
  int16_t prev_i0 = -1, i0 = 0;
  for (int pass = 0; pass < 2; ++pass) {
    int16_t max = -1;
    for (int j = ta; j < subframe_size; j += track_step) {
      if (sub(dn[j], max) > 0 && sub(prev_i0, static_cast<int16_t>(j)) != 0) {
        max = dn[j];
        i0 = static_cast<int16_t>(j);
      }
    }
    prev_i0 = i0;
    int16_t j = div5(i0);
    int16_t ps1 = dn[i0];
    // alp1 takes 1/4 of the first energy; the loop adds 1/2 of the cross term and 1/4 of the
    // second energy, giving (Eaa + 2 Eab + Ebb) / 4.
    int32_t alp1 = L_mult(diag_a[j], q15_1_4);
    const int16_t* p0 = cross + j * cross_row;
    const int16_t* p1 = diag_b;
    for (int i1 = tb; i1 < subframe_size; i1 += track_step) {
      int16_t ps2 = add(ps1, dn[i1]);
      int32_t alp2 = L_mac(alp1, *p0, q15_1_2);
      p0 += cross_step;
      alp2 = L_mac(alp2, *p1++, q15_1_4);
      int16_t sq2 = mult(ps2, ps2);
      int16_t alp_16 = round16(alp2);
      if (better(sq2, alp_16, c)) {
        c.sq = sq2;
        c.ps = ps2;
        c.alp = alp_16;
        c.ix = i0;
        c.iy = static_cast<int16_t>(i1);
      }
    }
  }
}

// Phase B: with pulses i0 and i1 fixed (sum ps, energy alp), every pair of
// positions in tracks tc and td. The pointers give the cross terms of i0 and
// i1 with tc (c0, c1, stepped by s0 and s1) and with td (d0, d1, stepped by
// e0 and e1), the energies of tc and td and the cross terms tc-td.
struct phase_b_terms {
  const int16_t *c0, *c1;
  int s0, s1;
  const int16_t *d0, *d1;
  int e0, e1;
  const int16_t *diag_c, *diag_d, *cross_cd;
};

void phase_b(const int16_t* dn, int tc, int td, const phase_b_terms& t,
             candidate& c) {
  // The sum and energy of phase A must be read before c is reset for this phase. c.ps is not
  // written here.
  int16_t ps0 = c.ps;
  int32_t alp0 = L_mult(c.alp, q15_1_4);
  c.sq = -1;
  c.alp = 1;
  // The part of the energy that depends on i3 alone, computed once instead of for each i2. It is
  // kept at twice its final scale for precision: an energy of 800 is stored as 100 and the later
  // weight of 1/2 makes it 50, which is 800 / 16.
  int16_t tmp_vect[track_positions];
  const int16_t *p0 = t.d0, *p1 = t.d1, *p2 = t.diag_d;
  int16_t* p3 = tmp_vect;
  for (int i3 = td; i3 < subframe_size; i3 += track_step) {
    int32_t s = L_mult(*p0, q15_1_4);
    p0 += t.e0;
    s = L_mac(s, *p1, q15_1_4);
    p1 += t.e1;
    s = L_mac(s, *p2++, q15_1_8);
    *p3++ = round16(s);
  }
  p0 = t.c0;
  p1 = t.c1;
  p2 = t.diag_c;
  // pc runs through the whole table without being reset, so cross_cd must be stored with one row
  // per position of tc.
  const int16_t* pc = t.cross_cd;
  for (int i2 = tc; i2 < subframe_size; i2 += track_step) {
    int16_t ps1 = add(ps0, dn[i2]);
    int32_t alp1 = L_mac(alp0, *p0, q15_1_8);
    p0 += t.s0;
    alp1 = L_mac(alp1, *p1, q15_1_8);
    p1 += t.s1;
    alp1 = L_mac(alp1, *p2++, q15_1_16);
    const int16_t* p4 = tmp_vect;
    for (int i3 = td; i3 < subframe_size; i3 += track_step) {
      int16_t ps2 = add(ps1, dn[i3]);
      int32_t alp2 = L_mac(alp1, *pc++, q15_1_8);
      alp2 = L_mac(alp2, *p4++, q15_1_2);
      int16_t sq2 = mult(ps2, ps2);
      int16_t alp_16 = round16(alp2);
      if (better(sq2, alp_16, c)) {
        c.sq = sq2;
        c.alp = alp_16;
        c.ix = static_cast<int16_t>(i2);
        c.iy = static_cast<int16_t>(i3);
      }
    }
  }
}

// Best result over the trials, with ip[k] holding the pulse of track k and ip[3] that of track 3
// or 4. The initial positions are valid ones, should no trial win.
struct best_pulses {
  int16_t psk = -1, alpk = 1;
  int16_t ip[4] = {0, 1, 2, 3};
  void offer(const candidate& b, int16_t a, int16_t bb, int ia, int ib, int ic,
             int id) {
    if (L_msu(L_mult(alpk, b.sq), psk, b.alp) > 0) {
      psk = b.sq;
      alpk = b.alp;
      ip[ia] = a;
      ip[ib] = bb;
      ip[ic] = b.ix;
      ip[id] = b.iy;
    }
  }
};

// Four trials: two pairings of tracks for each choice of track 3 or 4. Each tests 2 * 8 pairs in
// phase A and 8 * 8 in phase B, 320 tests in all instead of the 8192 of a full search.
void search(const int16_t* dn, const rr_layout& r, best_pulses& best) {
  const int16_t *i0i3_4 = r.i0i3, *i1i3_4 = r.i1i3, *i2i3_4 = r.i2i3,
                *i3i3_4 = r.i3i3;
  candidate c;
  for (int track = 3; track < 5; ++track) {
    // Tracks 2 and 3/4, then 0 and 1.
    phase_a(dn, 2, track, r.i2i2, i2i3_4, track_positions, 1, i3i3_4, c);
    // Saved now because phase B overwrites ix and iy.
    int16_t i0 = c.ix, i1 = c.iy;
    // The tables have a row per position of the lower track. Both fixed pulses are on the higher
    // track here, so each selects a column and the walk steps by a whole row.
    phase_b_terms t{r.i0i2 + div5(i0),
                    i0i3_4 + div5(i1),
                    track_positions,
                    track_positions,
                    r.i1i2 + div5(i0),
                    i1i3_4 + div5(i1),
                    track_positions,
                    track_positions,
                    r.i0i0,
                    r.i1i1,
                    r.i0i1};
    phase_b(dn, 0, 1, t, c);
    best.offer(c, i0, i1, 2, 3, 0, 1);

    // Tracks 3/4 and 0, then 1 and 2.
    phase_a(dn, track, 0, i3i3_4, i0i3_4, 1, track_positions, r.i0i0, c);
    i0 = c.ix;
    i1 = c.iy;
    // i1 is now on track 0 and selects a row, which is read with step 1. Position 15 has index 3,
    // so its row starts at 24.
    int16_t i1_offset = shl(div5(i1), 3);
    t = phase_b_terms{i1i3_4 + div5(i0),
                      r.i0i1 + i1_offset,
                      track_positions,
                      1,
                      i2i3_4 + div5(i0),
                      r.i0i2 + i1_offset,
                      track_positions,
                      1,
                      r.i1i1,
                      r.i2i2,
                      r.i1i2};
    phase_b(dn, 1, 2, t, c);
    best.offer(c, i0, i1, 3, 0, 1, 2);

    // The second round uses the tables of track 4 in place of those of track 3.
    i0i3_4 = r.i0i4;
    i1i3_4 = r.i1i4;
    i2i3_4 = r.i2i4;
    i3i3_4 = r.i4i4;
  }
}

// Codeword, filtered codeword, signs and position index of the pulses.
int16_t build_codeword(const int16_t* ip, const int16_t* sign_dn,
                       const int16_t* h, int16_t* cod, int16_t* y,
                       int16_t* sign) {
  int16_t s[4];
  for (int k = 0; k < 4; ++k) s[k] = sign_dn[ip[k]];
  zero16(cod, subframe_size);
  // Gives 8191 or -8192, the same amplitudes that decod_acelp writes.
  for (int k = 0; k < 4; ++k) cod[ip[k]] = shr(s[k], 2);
  // The first pulse initialises all of y, zeros before it included, so the others can simply be
  // added.
  for (int i = 0; i < ip[0]; ++i) y[i] = 0;
  for (int i = ip[0], j = 0; i < subframe_size; ++i, ++j)
    y[i] = s[0] > 0 ? h[j] : negate(h[j]);
  for (int k = 1; k < 4; ++k)
    for (int i = ip[k], j = 0; i < subframe_size; ++i, ++j)
      y[i] = s[k] > 0 ? add(y[i], h[j]) : sub(y[i], h[j]);
  // Bit k is set when pulse k is positive: signs +, -, +, + give 13.
  int16_t i = 0;
  if (s[0] > 0) i = add(i, 1);
  if (s[1] > 0) i = add(i, 2);
  if (s[2] > 0) i = add(i, 4);
  if (s[3] > 0) i = add(i, 8);
  *sign = i;
  int16_t p0 = div5(ip[0]), p1 = div5(ip[1]), p2 = div5(ip[2]);
  i = div5(ip[3]);
  // j becomes 0 on track 3 and 1 on track 4. For position 19, i is 3 and 19 - (15 + 3) is 1, so p3
  // is 7. Positions 10, 6, 22, 19 then pack to 2 + 8 + 256 + 3584 = 3850.
  int16_t j = add(i, shl(i, 2));
  j = sub(ip[3], add(j, 3));
  int16_t p3 = add(shl(i, 1), j);
  i = add(p0, shl(p1, 3));
  i = add(i, shl(p2, 6));
  return add(i, shl(p3, 9));
}

}  // namespace

// Returns the 13-bit position index and writes the 4 sign bits. h is modified in place when t0 is
// below the subframe length, so the caller gets the sharpened response back.
int16_t acelp_code_a(const int16_t* x, int16_t* h, int16_t t0,
                     int16_t pitch_sharp, int16_t* code, int16_t* y,
                     int16_t* sign) {
  int16_t dn[subframe_size], rr[rr_size];
  int16_t sharp = shl(pitch_sharp, 1);
  // Sharpening h before the correlations lets the search place plain pulses and still account for
  // the pitch repetition. Going upwards reads values already updated, so the echoes repeat every
  // t0 samples.
  if (t0 < subframe_size)
    for (int i = t0; i < subframe_size; ++i)
      h[i] = add(h[i], mult(h[i - t0], sharp));
  cor_h(h, rr);
  cor_h_x(h, x, dn);
  rr_layout r(rr);
  int16_t sign_dn[subframe_size], sign_dn_inv[subframe_size];
  apply_signs(dn, sign_dn, sign_dn_inv, r);
  best_pulses best;
  search(dn, r, best);
  int16_t index = build_codeword(best.ip, sign_dn, h, code, y, sign);
  // y already contains the sharpening through h; code needs the same recursion, and only after y
  // is built.
  if (t0 < subframe_size)
    for (int i = t0; i < subframe_size; ++i)
      code[i] = add(code[i], mult(code[i - t0], sharp));
  return index;
}

// Inverse of build_codeword, giving bare pulses without sharpening. Index 3850 yields positions
// 10, 6, 22 and 19.
void decod_acelp(int16_t sign, int16_t index, int16_t* cod) {
  int16_t pos[4];
  int16_t i = static_cast<int16_t>(index & 7);
  pos[0] = add(i, shl(i, 2));
  index = shr(index, 3);
  i = static_cast<int16_t>(index & 7);
  i = add(i, shl(i, 2));
  pos[1] = add(i, 1);
  index = shr(index, 3);
  i = static_cast<int16_t>(index & 7);
  i = add(i, shl(i, 2));
  pos[2] = add(i, 2);
  index = shr(index, 3);
  // The lowest bit of the last field picks track 3 or 4, the next three the position on it.
  int16_t j = static_cast<int16_t>(index & 1);
  index = shr(index, 1);
  i = static_cast<int16_t>(index & 7);
  i = add(i, shl(i, 2));
  i = add(i, 3);
  pos[3] = add(i, j);
  zero16(cod, subframe_size);
  for (j = 0; j < 4; ++j) {
    i = static_cast<int16_t>(sign & 1);
    sign = shr(sign, 1);
    cod[pos[j]] = i != 0 ? 8191 : -8192;
  }
}

}  // namespace g729
