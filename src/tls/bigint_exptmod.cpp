// Modular exponentiation (Montgomery and Barrett reduction, sliding and
// fixed windows) and the modular inverse.
#include <cstring>

#include "tls/bigint.h"
#include "tls/bigint_digits.h"

using namespace bigint_digits;

namespace {

constexpr int cap = bigint_capacity;
// Largest modulus (digits) whose products fit: 2 n + 1 <= capacity.
constexpr int max_modulus = (cap - 1) / 2;

void blank(bigint& t) { t.used = t.alloc = t.sign = 0; }

// The sum of x[i] y[k - i] for i from i0 to i1 - 1.
inline unsigned __int128 column(const uint32_t* x, const uint32_t* y, int i0,
                                int i1, int k) {
  unsigned __int128 acc = 0;
  int i = i0;
  for (; i + 4 <= i1; i += 4)
    acc += uint64_t(x[i]) * y[k - i] + uint64_t(x[i + 1]) * y[k - i - 1] +
           uint64_t(x[i + 2]) * y[k - i - 2] +
           uint64_t(x[i + 3]) * y[k - i - 3];
  for (; i < i1; i++) acc += uint64_t(x[i]) * y[k - i];
  return acc;
}

// out := a b / R mod m for a, b < m (n digits each, zero-padded), by the
// interleaved Montgomery product. The result is below m; when constant_time
// the last subtraction is always computed and chosen by mask.
void mont_mul(const uint32_t* a, const uint32_t* b, const uint32_t* m, int n,
              uint32_t rho, uint32_t* out, bool constant_time) {
  // Product scanning: column k of a b + u m, u chosen digit by digit so
  // that the low n columns vanish. Products have 62 bits: four of them sum
  // in 64 bits, and a column (at most 2 n products) in the 128-bit
  // accumulator.
  uint32_t u[max_modulus], t[max_modulus + 1];
  unsigned __int128 acc = 0;
  for (int k = 0; k < n; k++) {
    acc += column(a, b, 0, k + 1, k);
    acc += column(u, m, 0, k, k);
    u[k] = uint32_t((uint64_t(acc) & mask) * rho) & mask;
    acc += uint64_t(u[k]) * m[0];
    acc >>= 31;
  }
  for (int k = n; k < 2 * n - 1; k++) {
    acc += column(a, b, k - n + 1, n, k);
    acc += column(u, m, k - n + 1, n, k);
    t[k - n] = uint32_t(acc) & mask;
    acc >>= 31;
  }
  t[n - 1] = uint32_t(acc) & mask;
  t[n] = uint32_t(acc >> 31);
  // t < 2m: d := t - m; keep t when that borrowed.
  uint32_t d[max_modulus + 1], borrow = 0;
  for (int j = 0; j < n; j++) {
    uint32_t v = t[j] - m[j] - borrow;
    d[j] = v & mask;
    borrow = v >> 31;
  }
  uint32_t top = t[n] - borrow;
  uint32_t keep_t = 0 - (top >> 31);  // all ones when t < m
  if (constant_time) {
    for (int j = 0; j < n; j++) out[j] = (t[j] & keep_t) | (d[j] & ~keep_t);
  } else {
    std::memcpy(out, keep_t ? t : d, sizeof(uint32_t) * size_t(n));
  }
}

// A value as exactly n digits.
void pad(const bigint& a, int n, uint32_t* out) {
  std::memset(out, 0, sizeof(uint32_t) * size_t(n));
  std::memcpy(out, a.digits, sizeof(uint32_t) * size_t(a.used));
}

// The reduction context of one exponentiation: elements are n-digit arrays,
// either in Montgomery form or plain (Barrett).
struct reducer {
  bool montgomery;
  int n;
  const bigint* m;
  uint32_t rho;
  bigint mu;
  int rc;  // first failure of a Barrett step

  void multiply(const uint32_t* a, const uint32_t* b, uint32_t* out) {
    if (montgomery) {
      mont_mul(a, b, m->digits, n, rho, out, false);
      return;
    }
    bigint x;
    blank(x);
    uint32_t prod[cap];
    bigint_digits::mul(a, n, b, n, prod);
    store(x, prod, 2 * n, 0);
    int r = bigint_barrett_reduce(x, *m, mu);
    if (r != bigint_ok && rc == bigint_ok) rc = r;
    pad(x, n, out);
  }
};

int window_size(int bits) {
  if (bits <= 7) return 2;
  if (bits <= 36) return 3;
  if (bits <= 140) return 4;
  if (bits <= 450) return 5;
  if (bits <= 1303) return 6;
  if (bits <= 3529) return 7;
  return 8;
}

inline int exponent_bit(const bigint& x, int i) {
  return int(x.digits[i / 31] >> (i % 31)) & 1;
}

// Sliding-window scan of the exponent over the table (entries 1 and
// 2^(k-1) .. 2^k - 1 filled); acc holds the start value.
void slide(reducer& r, const bigint& x, int k, uint32_t (*table)[max_modulus],
           uint32_t* acc) {
  int bits = bigint_bit_count(x);
  int i = bits - 1;
  while (i >= 0) {
    if (!exponent_bit(x, i)) {
      r.multiply(acc, acc, acc);
      i--;
      continue;
    }
    int len = i + 1 < k ? i + 1 : k;
    if (len < k) {
      // The exponent ends inside the window: one bit at a time.
      for (; i >= 0; i--) {
        r.multiply(acc, acc, acc);
        if (exponent_bit(x, i)) r.multiply(acc, table[1], acc);
      }
      break;
    }
    int value = 0;
    for (int j = 0; j < k; j++) value = (value << 1) | exponent_bit(x, i - j);
    for (int j = 0; j < k; j++) r.multiply(acc, acc, acc);
    r.multiply(acc, table[value], acc);
    i -= k;
  }
}

// Checks shared by both exponentiations; g reduced into gm (0 <= gm < m).
int prepare(const bigint& g, const bigint& m, bigint& gm) {
  if (m.used == 0 || m.sign) return bigint_err_value;
  if (m.used > max_modulus) return bigint_err_capacity;
  return bigint_mod(g, m, gm);
}

}  // namespace

int bigint_montgomery_setup(const bigint& m, uint32_t& rho) {
  if (m.used == 0 || (m.digits[0] & 1) == 0) return bigint_err_value;
  uint32_t d = m.digits[0];
  uint32_t x = (((d + 2) & 4) << 1) + d;
  x *= 2 - d * x;
  x *= 2 - d * x;
  x *= 2 - d * x;
  rho = (uint32_t(1) << 31) - (x & bigint_digit_mask);
  rho &= bigint_digit_mask;
  return bigint_ok;
}

int bigint_montgomery_norm(bigint& a, const bigint& m) {
  if (m.used == 0) return bigint_err_value;
  bigint r;
  blank(r);
  int rc = bigint_2exp(r, 31 * m.used);
  if (rc != bigint_ok) return rc;
  return bigint_mod(r, m, a);
}

int bigint_montgomery_reduce(bigint& x, const bigint& m, uint32_t rho) {
  int n = m.used;
  if (n == 0 || 2 * n + 1 > cap || x.used > 2 * n) return bigint_err_capacity;
  uint32_t t[cap + 1] = {};
  std::memcpy(t, x.digits, sizeof(uint32_t) * size_t(x.used));
  for (int i = 0; i < n; i++) {
    uint64_t mu = (uint64_t(t[i]) * rho) & mask, c = 0;
    for (int j = 0; j < n; j++) {
      uint64_t s = t[i + j] + mu * m.digits[j] + c;
      t[i + j] = uint32_t(s & mask);
      c = s >> 31;
    }
    for (int j = i + n; c && j < 2 * n + 1; j++) {
      uint64_t s = t[j] + c;
      t[j] = uint32_t(s & mask);
      c = s >> 31;
    }
  }
  int len = clamp(t + n, n + 1);
  if (compare(t + n, len, m.digits, n) >= 0)
    len = clamp(t + n, sub(t + n, len, m.digits, n, t + n));
  store(x, t + n, len, 0);
  return bigint_ok;
}

int bigint_barrett_setup(bigint& mu, const bigint& m) {
  if (m.used == 0) return bigint_err_value;
  bigint p;
  blank(p);
  int rc = bigint_2exp(p, 62 * m.used);
  if (rc != bigint_ok) return rc;
  return bigint_divmod(p, m, &mu, nullptr);
}

int bigint_barrett_reduce(bigint& x, const bigint& m, const bigint& mu) {
  int k = m.used;
  bigint q, r, t;
  blank(q);
  blank(r);
  blank(t);
  int rc = bigint_copy(x, q);
  bigint_shift_digits_right(q, k - 1);
  if (rc == bigint_ok) rc = bigint_mul(q, mu, q);
  if (rc != bigint_ok) return rc;
  bigint_shift_digits_right(q, k + 1);
  bigint_mod_2exp(x, 31 * (k + 1), r);
  rc = bigint_mul(q, m, t);
  if (rc != bigint_ok) return rc;
  bigint_mod_2exp(t, 31 * (k + 1), t);
  bigint_sub(r, t, r);
  if (r.sign) {
    bigint b;
    blank(b);
    bigint_2exp(b, 31 * (k + 1));
    bigint_add(r, b, r);
  }
  while (bigint_cmp_mag(r, m) >= 0) bigint_sub(r, m, r);
  return bigint_copy(r, x);
}

int bigint_exptmod(const bigint& g, const bigint& x, const bigint& m,
                   bigint& c) {
  bigint gm;
  blank(gm);
  int rc = prepare(g, m, gm);
  if (rc != bigint_ok) return rc;
  reducer r;
  r.n = m.used;
  r.m = &m;
  r.rc = bigint_ok;
  r.montgomery = (m.digits[0] & 1) && m.used >= 5;
  blank(r.mu);
  bigint one;
  blank(one);
  if (r.montgomery) {
    bigint_montgomery_setup(m, r.rho);
    rc = bigint_montgomery_norm(one, m);
    if (rc == bigint_ok) rc = bigint_mul_2exp(gm, 31 * m.used, gm);
    if (rc == bigint_ok) rc = bigint_mod(gm, m, gm);
  } else {
    rc = bigint_barrett_setup(r.mu, m);
    bigint_set(one, 1);
    if (rc == bigint_ok) rc = bigint_mod(one, m, one);
  }
  if (rc != bigint_ok) return rc;
  int n = m.used, k = window_size(bigint_bit_count(x));
  uint32_t table[256][max_modulus];
  uint32_t acc[max_modulus];
  pad(gm, n, table[1]);
  pad(one, n, acc);
  int half = 1 << (k - 1);
  std::memcpy(table[half], table[1], sizeof(uint32_t) * size_t(n));
  for (int i = 0; i < k - 1; i++)
    r.multiply(table[half], table[half], table[half]);
  for (int j = half + 1; j < (1 << k); j++)
    r.multiply(table[j - 1], table[1], table[j]);
  slide(r, x, k, table, acc);
  if (r.montgomery) {
    uint32_t unit[max_modulus] = {1};
    mont_mul(acc, unit, m.digits, n, r.rho, acc, false);
  }
  if (r.rc != bigint_ok) return r.rc;
  store(c, acc, n, 0);
  return bigint_ok;
}

int bigint_exptmod_fixed(const bigint& g, const bigint& x, const bigint& m,
                         bigint& c) {
  if (m.used && (m.digits[0] & 1) == 0) return bigint_err_value;
  bigint gm, one;
  blank(gm);
  blank(one);
  int rc = prepare(g, m, gm);
  if (rc != bigint_ok) return rc;
  int bits = bigint_bit_count(m);
  if (x.sign || bigint_bit_count(x) > bits) return bigint_err_value;
  uint32_t rho;
  bigint_montgomery_setup(m, rho);
  rc = bigint_montgomery_norm(one, m);
  if (rc == bigint_ok) rc = bigint_mul_2exp(gm, 31 * m.used, gm);
  if (rc == bigint_ok) rc = bigint_mod(gm, m, gm);
  if (rc != bigint_ok) return rc;
  const int n = m.used, window = 5, entries = 1 << window;
  uint32_t table[entries][max_modulus], acc[max_modulus], pick[max_modulus];
  pad(one, n, table[0]);
  pad(gm, n, table[1]);
  for (int j = 2; j < entries; j++)
    mont_mul(table[j - 1], table[1], m.digits, n, rho, table[j], true);
  // The exponent's bits as a padded array, read at fixed positions.
  uint32_t e[max_modulus + 1] = {};
  std::memcpy(e, x.digits, sizeof(uint32_t) * size_t(x.used));
  std::memcpy(acc, table[0], sizeof(uint32_t) * size_t(n));
  int windows = (bits + window - 1) / window;
  for (int w = windows - 1; w >= 0; w--) {
    for (int s = 0; s < window; s++)
      mont_mul(acc, acc, m.digits, n, rho, acc, true);
    uint32_t value = 0;
    for (int b = window - 1; b >= 0; b--) {
      int i = w * window + b;
      value = (value << 1) | ((e[i / 31] >> (i % 31)) & 1);
    }
    std::memset(pick, 0, sizeof(uint32_t) * size_t(n));
    for (uint32_t j = 0; j < uint32_t(entries); j++) {
      uint32_t diff = j ^ value;
      uint32_t sel = ((diff | (0 - diff)) >> 31) - 1;  // all ones when equal
      for (int d = 0; d < n; d++) pick[d] |= table[j][d] & sel;
    }
    mont_mul(acc, pick, m.digits, n, rho, acc, true);
  }
  uint32_t unit[max_modulus] = {1};
  mont_mul(acc, unit, m.digits, n, rho, acc, true);
  store(c, acc, n, 0);
  return bigint_ok;
}

namespace {

inline bool is_even(const bigint& a) {
  return a.used == 0 || (a.digits[0] & 1) == 0;
}

// Halves v and the coefficient pair (a, b) kept with it, making a and b even
// first by adding y to a and subtracting x from b.
void halve_with(bigint& v, bigint& a, bigint& b, const bigint& x,
                const bigint& y, bool two_coefficients) {
  bigint_div_2(v, v);
  if (two_coefficients) {
    if (!is_even(a) || !is_even(b)) {
      bigint_add(a, y, a);
      bigint_sub(b, x, b);
    }
    bigint_div_2(a, a);
  } else if (!is_even(b)) {
    bigint_sub(b, x, b);
  }
  bigint_div_2(b, b);
}

// Odd modulus: c := D with a D = 1 mod m, 0 <= D < m (binary extended
// Euclid with the coefficients B and D only).
int invmod_odd(const bigint& a, const bigint& m, bigint& c) {
  bigint x, y, u, v, b, d, unused;
  blank(x);
  blank(y);
  blank(unused);
  bigint_copy(m, x);
  bigint_mod(a, x, y);
  if (y.used == 0) return bigint_err_value;
  u = x;
  v = y;
  blank(b);
  blank(d);
  bigint_set(d, 1);
  while (u.used) {
    while (is_even(u) && u.used) halve_with(u, unused, b, x, x, false);
    while (is_even(v) && v.used) halve_with(v, unused, d, x, x, false);
    if (bigint_cmp(u, v) >= 0) {
      bigint_sub(u, v, u);
      bigint_sub(b, d, b);
    } else {
      bigint_sub(v, u, v);
      bigint_sub(d, b, d);
    }
  }
  if (bigint_cmp_digit(v, 1) != 0) return bigint_err_value;
  while (d.sign) bigint_add(d, m, d);
  while (bigint_cmp_mag(d, m) >= 0) bigint_sub(d, m, d);
  return bigint_copy(d, c);
}

// Even modulus, a odd: the full form with A, B, C, D.
int invmod_even(const bigint& a, const bigint& m, bigint& c) {
  bigint x, y, u, v, ca, cb, cc, cd;
  blank(x);
  blank(y);
  bigint_mod(a, m, x);
  bigint_copy(m, y);
  u = x;
  v = y;
  blank(ca);
  blank(cb);
  blank(cc);
  blank(cd);
  bigint_set(ca, 1);
  bigint_set(cd, 1);
  if (u.used == 0) return bigint_err_value;
  while (u.used) {
    while (is_even(u)) halve_with(u, ca, cb, x, y, true);
    while (is_even(v)) halve_with(v, cc, cd, x, y, true);
    if (bigint_cmp(u, v) >= 0) {
      bigint_sub(u, v, u);
      bigint_sub(ca, cc, ca);
      bigint_sub(cb, cd, cb);
    } else {
      bigint_sub(v, u, v);
      bigint_sub(cc, ca, cc);
      bigint_sub(cd, cb, cd);
    }
  }
  if (bigint_cmp_digit(v, 1) != 0) return bigint_err_value;
  while (cc.sign) bigint_add(cc, m, cc);
  while (bigint_cmp_mag(cc, m) >= 0) bigint_sub(cc, m, cc);
  return bigint_copy(cc, c);
}

}  // namespace

int bigint_invmod(const bigint& a, const bigint& m, bigint& c) {
  if (m.sign || m.used == 0 || a.used == 0) return bigint_err_value;
  if (is_even(a) && is_even(m)) return bigint_err_value;
  if (2 * m.used + 2 > cap) return bigint_err_capacity;
  if (!is_even(m)) return invmod_odd(a, m, c);
  return invmod_even(a, m, c);
}
