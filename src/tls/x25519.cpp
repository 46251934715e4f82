// Field arithmetic modulo 2^255 - 19 in five 51-bit limbs.
#include "tls/x25519.h"

#include <cstdint>
#include <cstring>

namespace {

using u128 = unsigned __int128;
constexpr uint64_t limb_mask = (uint64_t(1) << 51) - 1;

struct fe {
  uint64_t v[5];
};

void carry(fe& a) {
  for (int round = 0; round < 2; round++) {
    for (int i = 0; i < 4; i++) {
      a.v[i + 1] += a.v[i] >> 51;
      a.v[i] &= limb_mask;
    }
    a.v[0] += 19 * (a.v[4] >> 51);
    a.v[4] &= limb_mask;
  }
}

fe add(const fe& a, const fe& b) {
  fe r;
  for (int i = 0; i < 5; i++) r.v[i] = a.v[i] + b.v[i];
  carry(r);
  return r;
}

// a - b + 4p keeps every limb positive for carried inputs.
fe sub(const fe& a, const fe& b) {
  fe r;
  r.v[0] = a.v[0] + 0x1FFFFFFFFFFFB4ull - b.v[0];
  for (int i = 1; i < 5; i++) r.v[i] = a.v[i] + 0x1FFFFFFFFFFFFCull - b.v[i];
  carry(r);
  return r;
}

fe mul(const fe& a, const fe& b) {
  const uint64_t* x = a.v;
  const uint64_t* y = b.v;
  uint64_t y1 = 19 * y[1], y2 = 19 * y[2], y3 = 19 * y[3], y4 = 19 * y[4];
  u128 t0 = (u128)x[0] * y[0] + (u128)x[1] * y4 + (u128)x[2] * y3 +
            (u128)x[3] * y2 + (u128)x[4] * y1;
  u128 t1 = (u128)x[0] * y[1] + (u128)x[1] * y[0] + (u128)x[2] * y4 +
            (u128)x[3] * y3 + (u128)x[4] * y2;
  u128 t2 = (u128)x[0] * y[2] + (u128)x[1] * y[1] + (u128)x[2] * y[0] +
            (u128)x[3] * y4 + (u128)x[4] * y3;
  u128 t3 = (u128)x[0] * y[3] + (u128)x[1] * y[2] + (u128)x[2] * y[1] +
            (u128)x[3] * y[0] + (u128)x[4] * y4;
  u128 t4 = (u128)x[0] * y[4] + (u128)x[1] * y[3] + (u128)x[2] * y[2] +
            (u128)x[3] * y[1] + (u128)x[4] * y[0];
  fe r;
  t1 += (uint64_t)(t0 >> 51);
  r.v[0] = (uint64_t)t0 & limb_mask;
  t2 += (uint64_t)(t1 >> 51);
  r.v[1] = (uint64_t)t1 & limb_mask;
  t3 += (uint64_t)(t2 >> 51);
  r.v[2] = (uint64_t)t2 & limb_mask;
  t4 += (uint64_t)(t3 >> 51);
  r.v[3] = (uint64_t)t3 & limb_mask;
  uint64_t c = (uint64_t)(t4 >> 51);
  r.v[4] = (uint64_t)t4 & limb_mask;
  r.v[0] += 19 * c;
  carry(r);
  return r;
}

fe mul_small(const fe& a, uint64_t k) {
  fe r;
  u128 c = 0;
  for (int i = 0; i < 5; i++) {
    u128 t = (u128)a.v[i] * k + c;
    r.v[i] = (uint64_t)t & limb_mask;
    c = t >> 51;
  }
  r.v[0] += 19 * (uint64_t)c;
  carry(r);
  return r;
}

// a^(p-2) with p - 2 = 2^255 - 21: a fixed exponent, so a fixed sequence.
fe invert(const fe& a) {
  fe r = a;  // bit 254 of the exponent
  for (int bit = 253; bit >= 0; bit--) {
    r = mul(r, r);
    // 2^255 - 21: every bit set but bits 2 and 4.
    if (bit != 2 && bit != 4) r = mul(r, a);
  }
  return r;
}

void swap_if(uint64_t flag, fe& a, fe& b) {
  uint64_t mask = 0 - flag;
  for (int i = 0; i < 5; i++) {
    uint64_t t = mask & (a.v[i] ^ b.v[i]);
    a.v[i] ^= t;
    b.v[i] ^= t;
  }
}

fe from_bytes(const unsigned char* p) {
  unsigned char b[32];
  std::memcpy(b, p, 32);
  b[31] &= 127;
  fe r;
  for (int i = 0; i < 5; i++) {
    uint64_t v = 0;
    int start = 51 * i;
    for (int bit = 0; bit < 51 && start + bit < 255; bit++)
      v |= uint64_t((b[(start + bit) / 8] >> ((start + bit) % 8)) & 1) << bit;
    r.v[i] = v;
  }
  return r;
}

void to_bytes(fe a, unsigned char* out) {
  carry(a);
  // a + 19 reaches 2^255 exactly when a >= p; then the result is a - p.
  fe t = a;
  t.v[0] += 19;
  for (int i = 0; i < 4; i++) {
    t.v[i + 1] += t.v[i] >> 51;
    t.v[i] &= limb_mask;
  }
  uint64_t over = t.v[4] >> 51;
  t.v[4] &= limb_mask;
  uint64_t mask = 0 - over;
  for (int i = 0; i < 5; i++) a.v[i] = (t.v[i] & mask) | (a.v[i] & ~mask);
  std::memset(out, 0, 32);
  for (int bit = 0; bit < 255; bit++)
    out[bit / 8] |=
        (unsigned char)(((a.v[bit / 51] >> (bit % 51)) & 1) << (bit % 8));
}

}  // namespace

bool x25519(const str& scalar, const str& u, str& out) {
  out.clear();
  if (scalar.length() != 32 || u.length() != 32) return false;
  unsigned char k[32];
  std::memcpy(k, scalar.data(), 32);
  k[0] &= 248;
  k[31] &= 127;
  k[31] |= 64;
  fe x1 = from_bytes((const unsigned char*)u.data());
  fe x2 = {{1, 0, 0, 0, 0}}, z2 = {{0, 0, 0, 0, 0}}, x3 = x1,
     z3 = {{1, 0, 0, 0, 0}};
  uint64_t swap = 0;
  for (int t = 254; t >= 0; t--) {
    uint64_t bit = (k[t / 8] >> (t % 8)) & 1;
    swap ^= bit;
    swap_if(swap, x2, x3);
    swap_if(swap, z2, z3);
    swap = bit;
    fe a = add(x2, z2), aa = mul(a, a), b = sub(x2, z2), bb = mul(b, b),
       e = sub(aa, bb), c = add(x3, z3), d = sub(x3, z3), da = mul(d, a),
       cb = mul(c, b);
    fe sum = add(da, cb), difference = sub(da, cb);
    x3 = mul(sum, sum);
    z3 = mul(x1, mul(difference, difference));
    x2 = mul(aa, bb);
    z2 = mul(e, add(aa, mul_small(e, 121665)));
  }
  swap_if(swap, x2, x3);
  swap_if(swap, z2, z3);
  unsigned char result[32];
  to_bytes(mul(x2, invert(z2)), result);
  std::memset(k, 0, sizeof k);
  unsigned char any = 0;
  for (unsigned char c : result) any |= c;
  if (any == 0) return false;
  out = str(result, 32);
  std::memset(result, 0, sizeof result);
  return true;
}

str x25519_public(const str& scalar) {
  str base = str((unsigned char)0, 32);
  base.writable_data()[0] = 9;
  str out;
  x25519(scalar, base, out);
  return out;
}
