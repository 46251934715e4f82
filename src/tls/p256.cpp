// P-256 field arithmetic in four 64-bit limbs (Montgomery form, R = 2^256),
// projective points with the complete formulas of Renes, Costello and
// Batina for a = -3, and a double-and-add-always scalar multiplication.
#include "tls/p256.h"

#include <cstdint>
#include <cstring>

#include "foundation/encoding.h"
#include "foundation/text_util.h"

namespace {

using u64 = uint64_t;
using u128 = unsigned __int128;

struct fe {
  u64 v[4];  // least significant limb first
};

struct point {
  fe x, y, z;  // projective: (X/Z, Y/Z); Z = 0 is the point at infinity
};

constexpr fe field_p = {
    {0xFFFFFFFFFFFFFFFFull, 0x00000000FFFFFFFFull, 0, 0xFFFFFFFF00000001ull}};
constexpr fe order_n = {{0xF3B9CAC2FC632551ull, 0xBCE6FAADA7179E84ull,
                         0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFF00000000ull}};
// R^2 mod p, which takes a value into Montgomery form.
constexpr fe r_squared = {{0x0000000000000003ull, 0xFFFFFFFBFFFFFFFFull,
                           0xFFFFFFFFFFFFFFFEull, 0x00000004FFFFFFFDull}};
constexpr fe plain_one = {{1, 0, 0, 0}};
const char* const curve_b =
    "5AC635D8AA3A93E7B3EBBD55769886BC651D06B0CC53B0F63BCE3C3E27D2604B";
const char* const base_x =
    "6B17D1F2E12C4247F8BCE6E563A440F277037D812DEB33A0F4A13945D898C296";
const char* const base_y =
    "4FE342E2FE1A7F9B8EE7EB4A7C0F9E162BCE33576B315ECECBB6406837BF51F5";

// All ones when flag is 1, zero when it is 0.
u64 mask_of(u64 flag) { return u64(0) - flag; }

// r := a - b over four limbs; returns the borrow (0 or 1).
u64 sub_limbs(u64* r, const u64* a, const u64* b) {
  u64 borrow = 0;
  for (int i = 0; i < 4; i++) {
    u128 d = (u128)a[i] - b[i] - borrow;
    r[i] = (u64)d;
    borrow = (u64)(d >> 64) & 1;
  }
  return borrow;
}

// r := t (a value below 2p held as four limbs and the carry top) mod p.
void reduce_once(fe& r, const u64* t, u64 top) {
  u64 d[4];
  u64 borrow = sub_limbs(d, t, field_p.v);
  // t stays only when it had no top carry and t - p went negative.
  u64 keep = mask_of((top ^ 1) & borrow);
  for (int i = 0; i < 4; i++) r.v[i] = (t[i] & keep) | (d[i] & ~keep);
}

fe add(const fe& a, const fe& b) {
  u64 t[4], carry = 0;
  for (int i = 0; i < 4; i++) {
    u128 s = (u128)a.v[i] + b.v[i] + carry;
    t[i] = (u64)s;
    carry = (u64)(s >> 64);
  }
  fe r;
  reduce_once(r, t, carry);
  return r;
}

fe sub(const fe& a, const fe& b) {
  fe r;
  u64 m = mask_of(sub_limbs(r.v, a.v, b.v));
  u64 carry = 0;
  for (int i = 0; i < 4; i++) {
    u128 s = (u128)r.v[i] + (field_p.v[i] & m) + carry;
    r.v[i] = (u64)s;
    carry = (u64)(s >> 64);
  }
  return r;
}

// Montgomery product a b / R mod p (CIOS; -1/p mod 2^64 is 1 for this p).
fe mul(const fe& a, const fe& b) {
  u64 t[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 4; i++) {
    u64 c = 0;
    for (int j = 0; j < 4; j++) {
      u128 s = (u128)a.v[j] * b.v[i] + t[j] + c;
      t[j] = (u64)s;
      c = (u64)(s >> 64);
    }
    u128 s = (u128)t[4] + c;
    t[4] = (u64)s;
    t[5] = (u64)(s >> 64);
    u64 m = t[0];
    s = (u128)m * field_p.v[0] + t[0];
    c = (u64)(s >> 64);
    for (int j = 1; j < 4; j++) {
      s = (u128)m * field_p.v[j] + t[j] + c;
      t[j - 1] = (u64)s;
      c = (u64)(s >> 64);
    }
    s = (u128)t[4] + c;
    t[3] = (u64)s;
    t[4] = t[5] + (u64)(s >> 64);
  }
  fe r;
  reduce_once(r, t, t[4]);
  return r;
}

// a^(p-2) = 1/a (0 for 0); the exponent is public, so the steps are fixed.
fe invert(const fe& a) {
  fe e = field_p;
  e.v[0] -= 2;
  fe r = mul(plain_one, r_squared);
  for (int bit = 255; bit >= 0; bit--) {
    r = mul(r, r);
    if ((e.v[bit / 64] >> (bit % 64)) & 1) r = mul(r, a);
  }
  return r;
}

u64 is_zero(const fe& a) {
  u64 any = a.v[0] | a.v[1] | a.v[2] | a.v[3];
  return 1 ^ ((any | (u64(0) - any)) >> 63);
}

void select(fe& r, const fe& a, u64 take_a) {
  u64 m = mask_of(take_a);
  for (int i = 0; i < 4; i++) r.v[i] = (a.v[i] & m) | (r.v[i] & ~m);
}

// 32 big-endian bytes to limbs; false when the value is not below limit.
bool from_bytes(const unsigned char* in, const fe& limit, fe& out) {
  for (int i = 0; i < 4; i++) {
    u64 w = 0;
    for (int j = 0; j < 8; j++) w = w << 8 | in[(3 - i) * 8 + j];
    out.v[i] = w;
  }
  fe d;
  return sub_limbs(d.v, out.v, limit.v) == 1;
}

void to_bytes(const fe& a, unsigned char* out) {
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 8; j++)
      out[(3 - i) * 8 + j] = (unsigned char)(a.v[i] >> (56 - 8 * j));
}

fe montgomery(const char* hex_value) {
  str bytes = hex_decode(str(hex_value));
  fe plain;
  from_bytes((const unsigned char*)bytes.data(), field_p, plain);
  return mul(plain, r_squared);
}

const fe& b_mont() {
  static const fe b = montgomery(curve_b);
  return b;
}

// P + Q for any two points, equal ones and infinity included (complete
// addition for a = -3, Algorithm 4 of Renes-Costello-Batina 2016).
point point_add(const point& p, const point& q) {
  const fe& b = b_mont();
  fe t0 = mul(p.x, q.x), t1 = mul(p.y, q.y), t2 = mul(p.z, q.z);
  fe t3 = mul(add(p.x, p.y), add(q.x, q.y));
  t3 = sub(t3, add(t0, t1));
  fe t4 = mul(add(p.y, p.z), add(q.y, q.z));
  t4 = sub(t4, add(t1, t2));
  fe x3 = mul(add(p.x, p.z), add(q.x, q.z));
  fe y3 = sub(x3, add(t0, t2));
  fe z3 = mul(b, t2);
  x3 = sub(y3, z3);
  z3 = add(x3, x3);
  x3 = add(x3, z3);
  z3 = sub(t1, x3);
  x3 = add(t1, x3);
  y3 = mul(b, y3);
  t1 = add(t2, t2);
  t2 = add(t1, t2);
  y3 = sub(y3, t2);
  y3 = sub(y3, t0);
  t1 = add(y3, y3);
  y3 = add(t1, y3);
  t1 = add(t0, t0);
  t0 = add(t1, t0);
  t0 = sub(t0, t2);
  t1 = mul(t4, y3);
  t2 = mul(t0, y3);
  y3 = mul(x3, z3);
  y3 = add(y3, t2);
  x3 = mul(t3, x3);
  x3 = sub(x3, t1);
  z3 = mul(t4, z3);
  t1 = mul(t3, t0);
  z3 = add(z3, t1);
  return point{x3, y3, z3};
}

// k p for a 32-byte big-endian k: a doubling and an addition per bit.
point scalar_mul(const unsigned char* k, const point& p) {
  point r{fe{{0, 0, 0, 0}}, mul(plain_one, r_squared), fe{{0, 0, 0, 0}}};
  for (int bit = 255; bit >= 0; bit--) {
    r = point_add(r, r);
    point t = point_add(r, p);
    u64 take = (k[31 - bit / 8] >> (bit % 8)) & 1;
    select(r.x, t.x, take);
    select(r.y, t.y, take);
    select(r.z, t.z, take);
  }
  return r;
}

// The affine coordinates of p as 64 bytes; false at infinity.
bool affine_bytes(const point& p, unsigned char* out) {
  fe zi = invert(p.z);
  to_bytes(mul(mul(p.x, zi), plain_one), out);
  to_bytes(mul(mul(p.y, zi), plain_one), out + 32);
  return is_zero(p.z) == 0;
}

// A received point: 04, X, Y with X, Y below p and y^2 = x^3 - 3x + b.
bool decode_point(const str& bytes, point& out) {
  if (bytes.length() != p256_point_bytes || bytes[0] != 4) return false;
  const unsigned char* raw = (const unsigned char*)bytes.data() + 1;
  fe x, y;
  if (!from_bytes(raw, field_p, x) || !from_bytes(raw + 32, field_p, y))
    return false;
  out.x = mul(x, r_squared);
  out.y = mul(y, r_squared);
  out.z = mul(plain_one, r_squared);
  fe x3 = mul(mul(out.x, out.x), out.x);
  fe three_x = add(add(out.x, out.x), out.x);
  fe rhs = add(sub(x3, three_x), b_mont());
  return is_zero(sub(mul(out.y, out.y), rhs)) == 1;
}

bool scalar_valid(const str& scalar) {
  if (scalar.length() != p256_scalar_bytes) return false;
  fe k;
  if (!from_bytes((const unsigned char*)scalar.data(), order_n, k))
    return false;
  return is_zero(k) == 0;
}

}  // namespace

str p256_new_private() {
  for (;;) {
    str k = secret_random_bytes(p256_scalar_bytes);
    if (scalar_valid(k)) return k;
  }
}

str p256_public(const str& scalar) {
  if (!scalar_valid(scalar)) return str::null;
  point g{montgomery(base_x), montgomery(base_y), mul(plain_one, r_squared)};
  unsigned char out[p256_point_bytes];
  out[0] = 4;
  if (!affine_bytes(scalar_mul((const unsigned char*)scalar.data(), g),
                    out + 1))
    return str::null;
  return str(out, p256_point_bytes);
}

bool p256_shared(const str& scalar, const str& peer, str& out) {
  out.clear();
  point p;
  if (!scalar_valid(scalar) || !decode_point(peer, p)) return false;
  unsigned char xy[64];
  bool finite =
      affine_bytes(scalar_mul((const unsigned char*)scalar.data(), p), xy);
  if (finite) out = str(xy, 32);
  std::memset(xy, 0, sizeof xy);
  return finite;
}
