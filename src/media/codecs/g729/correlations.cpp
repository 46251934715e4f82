// Correlations of the impulse response for the fixed-codebook search: the
// energies of each track's positions and the cross terms between tracks,
// stored in one array in the standard's layout.
#include "media/codecs/g729/correlations.h"

#include "media/codecs/g729/basic_ops.h"

namespace g729 {

rr_layout::rr_layout(int16_t* rr) {
  i0i0 = rr;
  i1i1 = i0i0 + track_positions;
  i2i2 = i1i1 + track_positions;
  i3i3 = i2i2 + track_positions;
  i4i4 = i3i3 + track_positions;
  i0i1 = i4i4 + track_positions;
  i0i2 = i0i1 + pair_size;
  i0i3 = i0i2 + pair_size;
  i0i4 = i0i3 + pair_size;
  i1i2 = i0i4 + pair_size;
  i1i3 = i1i2 + pair_size;
  i1i4 = i1i3 + pair_size;
  i2i3 = i1i4 + pair_size;
  i2i4 = i2i3 + pair_size;
}

namespace {

constexpr int ldec = track_positions + 1;

// Set by cor_h: true when twice the energy of h fits in 32 bits, so that no
// chain of products of h (bounded by that energy) can saturate.
bool plain_sums = false;

inline int16_t step(int32_t& cor, const int16_t*& h1, const int16_t*& h2) {
  if (plain_sums)
    cor += 2 * static_cast<int32_t>(*h1++) * *h2++;
  else
    cor = L_mac(cor, *h1++, *h2++);
  return extract_h(cor);
}

// Cross terms at distance 1 (i2i3, i1i2, i0i1, i0i4).
void cross_1(const int16_t* h, const rr_layout& r) {
  int sup = pair_size - 1, inf = sup - 1;
  const int16_t* hf = h + 1;
  for (int k = 0; k < track_positions; ++k) {
    int16_t *p3 = r.i2i3 + sup, *p2 = r.i1i2 + sup, *p1 = r.i0i1 + sup,
            *p0 = r.i0i4 + inf;
    int32_t cor = 0;
    const int16_t *h1 = h, *h2 = hf;
    for (int i = k + 1; i < track_positions; ++i) {
      step(cor, h1, h2);
      *p3 = step(cor, h1, h2);
      *p2 = step(cor, h1, h2);
      *p1 = step(cor, h1, h2);
      *p0 = step(cor, h1, h2);
      p3 -= ldec;
      p2 -= ldec;
      p1 -= ldec;
      p0 -= ldec;
    }
    step(cor, h1, h2);
    *p3 = step(cor, h1, h2);
    *p2 = step(cor, h1, h2);
    *p1 = step(cor, h1, h2);
    sup -= track_positions;
    --inf;
    hf += track_step;
  }
}

// Cross terms at distance 2 (i2i4, i1i3, i0i2, i1i4, i0i3).
void cross_2(const int16_t* h, const rr_layout& r) {
  int sup = pair_size - 1, inf = sup - 1;
  const int16_t* hf = h + 2;
  for (int k = 0; k < track_positions; ++k) {
    int16_t *p4 = r.i2i4 + sup, *p3 = r.i1i3 + sup, *p2 = r.i0i2 + sup,
            *p1 = r.i1i4 + inf, *p0 = r.i0i3 + inf;
    int32_t cor = 0;
    const int16_t *h1 = h, *h2 = hf;
    for (int i = k + 1; i < track_positions; ++i) {
      *p4 = step(cor, h1, h2);
      *p3 = step(cor, h1, h2);
      *p2 = step(cor, h1, h2);
      *p1 = step(cor, h1, h2);
      *p0 = step(cor, h1, h2);
      p4 -= ldec;
      p3 -= ldec;
      p2 -= ldec;
      p1 -= ldec;
      p0 -= ldec;
    }
    *p4 = step(cor, h1, h2);
    *p3 = step(cor, h1, h2);
    *p2 = step(cor, h1, h2);
    sup -= track_positions;
    --inf;
    hf += track_step;
  }
}

// Cross terms at distance 3 (i1i4, i0i3, i2i4, i1i3, i0i2).
void cross_3(const int16_t* h, const rr_layout& r) {
  int sup = pair_size - 1, inf = sup - 1;
  const int16_t* hf = h + 3;
  for (int k = 0; k < track_positions; ++k) {
    int16_t *p4 = r.i1i4 + sup, *p3 = r.i0i3 + sup, *p2 = r.i2i4 + inf,
            *p1 = r.i1i3 + inf, *p0 = r.i0i2 + inf;
    const int16_t *h1 = h, *h2 = hf;
    int32_t cor = 0;
    for (int i = k + 1; i < track_positions; ++i) {
      *p4 = step(cor, h1, h2);
      *p3 = step(cor, h1, h2);
      *p2 = step(cor, h1, h2);
      *p1 = step(cor, h1, h2);
      *p0 = step(cor, h1, h2);
      p4 -= ldec;
      p3 -= ldec;
      p2 -= ldec;
      p1 -= ldec;
      p0 -= ldec;
    }
    *p4 = step(cor, h1, h2);
    *p3 = step(cor, h1, h2);
    sup -= track_positions;
    --inf;
    hf += track_step;
  }
}

// Cross terms at distance 4 (i0i4, i2i3, i1i2, i0i1).
void cross_4(const int16_t* h, const rr_layout& r) {
  int sup = pair_size - 1, inf = sup - 1;
  const int16_t* hf = h + 4;
  for (int k = 0; k < track_positions; ++k) {
    int16_t *p3 = r.i0i4 + sup, *p2 = r.i2i3 + inf, *p1 = r.i1i2 + inf,
            *p0 = r.i0i1 + inf;
    const int16_t *h1 = h, *h2 = hf;
    int32_t cor = 0;
    for (int i = k + 1; i < track_positions; ++i) {
      *p3 = step(cor, h1, h2);
      step(cor, h1, h2);
      *p2 = step(cor, h1, h2);
      *p1 = step(cor, h1, h2);
      *p0 = step(cor, h1, h2);
      p3 -= ldec;
      p2 -= ldec;
      p1 -= ldec;
      p0 -= ldec;
    }
    *p3 = step(cor, h1, h2);
    sup -= track_positions;
    --inf;
    hf += track_step;
  }
}

}  // namespace

void cor_h(const int16_t* big_h, int16_t* rr) {
  int16_t h[subframe_size];
  int32_t cor = 0;
  for (int i = 0; i < subframe_size; ++i) cor = L_mac(cor, big_h[i], big_h[i]);
  if (sub(extract_h(cor), 32000) > 0) {
    for (int i = 0; i < subframe_size; ++i) h[i] = shr(big_h[i], 1);
  } else {
    int16_t k = shr(norm_l(cor), 1);
    for (int i = 0; i < subframe_size; ++i) h[i] = shl(big_h[i], k);
  }
  int64_t energy = 0;
  for (int i = 0; i < subframe_size; ++i)
    energy += static_cast<int32_t>(h[i]) * h[i];
  plain_sums = 2 * energy <= max_32;
  rr_layout r(rr);
  int16_t* p[5] = {r.i0i0 + track_positions - 1, r.i1i1 + track_positions - 1,
                   r.i2i2 + track_positions - 1, r.i3i3 + track_positions - 1,
                   r.i4i4 + track_positions - 1};
  const int16_t* h1 = h;
  cor = 0;
  for (int i = 0; i < track_positions; ++i) {
    for (int t = 4; t >= 0; --t) {
      if (plain_sums)
        cor += 2 * static_cast<int32_t>(*h1) * *h1;
      else
        cor = L_mac(cor, *h1, *h1);
      ++h1;
      *p[t]-- = extract_h(cor);
    }
  }
  cross_1(h, r);
  cross_2(h, r);
  cross_3(h, r);
  cross_4(h, r);
}

}  // namespace g729
