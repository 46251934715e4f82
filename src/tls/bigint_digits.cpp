// Magnitude routines on arrays of 31-bit digits.
#include "tls/bigint_digits.h"

#include <cstring>

namespace bigint_digits {

// Works on bare arrays of 31-bit digits, least significant first, without signs. Bit 31 of each
// word stays free, so a sum or difference shows its carry or borrow there, while products gather
// in 64 bits. Callers supply output arrays long enough for the result, and store moves a finished
// one into a record. Lengths are compared before digits here, so inputs must have no zero top
// digits.
int compare(const uint32_t* a, int an, const uint32_t* b, int bn) {
  if (an != bn) return an > bn ? 1 : -1;
  for (int i = an - 1; i >= 0; i--)
    if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
  return 0;
}

int add(const uint32_t* a, int an, const uint32_t* b, int bn, uint32_t* out) {
  if (an < bn) {
    const uint32_t* t = a;
    a = b;
    b = t;
    int tn = an;
    an = bn;
    bn = tn;
  }
  uint32_t carry = 0;
  int i = 0;
  for (; i < bn; i++) {
    // At most 2 (2^31 - 1) + 1 = 2^32 - 1, so the sum fits 32 bits.
    uint32_t s = a[i] + b[i] + carry;
    out[i] = s & mask;
    carry = s >> 31;
  }
  for (; i < an; i++) {
    uint32_t s = a[i] + carry;
    out[i] = s & mask;
    carry = s >> 31;
  }
  out[an] = carry;
  return an + 1;
}

int sub(const uint32_t* a, int an, const uint32_t* b, int bn, uint32_t* out) {
  uint32_t borrow = 0;
  int i = 0;
  for (; i < bn; i++) {
    // A negative difference wraps and sets bit 31: 0 - 1 gives digit 0x7FFFFFFF and borrow 1. The
    // last borrow is dropped, so a must not be below b.
    uint32_t d = a[i] - b[i] - borrow;
    out[i] = d & mask;
    borrow = d >> 31;
  }
  for (; i < an; i++) {
    uint32_t d = a[i] - borrow;
    out[i] = d & mask;
    borrow = d >> 31;
  }
  return an;
}

void mul(const uint32_t* a, int an, const uint32_t* b, int bn, uint32_t* out) {
  std::memset(out, 0, sizeof(uint32_t) * size_t(an + bn));
  for (int i = 0; i < an; i++) {
    uint64_t ai = a[i], carry = 0;
    if (ai == 0) continue;
    for (int j = 0; j < bn; j++) {
      // With M = 2^31 - 1 this is at most M^2 + 2M = 2^62 - 1, which fits 64 bits.
      uint64_t t = out[i + j] + ai * b[j] + carry;
      out[i + j] = uint32_t(t & mask);
      carry = t >> 31;
    }
    // Earlier rows end below this digit, so it is set rather than added to.
    out[i + bn] = uint32_t(carry);
  }
}

void sqr(const uint32_t* a, int an, uint32_t* out) {
  // Cross products once, doubled, then the squares on the diagonal.
  std::memset(out, 0, sizeof(uint32_t) * size_t(2 * an));
  for (int i = 0; i < an; i++) {
    uint64_t ai = a[i], carry = 0;
    for (int j = i + 1; j < an; j++) {
      uint64_t t = out[i + j] + ai * a[j] + carry;
      out[i + j] = uint32_t(t & mask);
      carry = t >> 31;
    }
    out[i + an] = uint32_t(carry);
  }
  uint32_t carry = 0;
  for (int i = 0; i < 2 * an; i++) {
    uint32_t t = (out[i] << 1) | carry;
    carry = out[i] >> 30;
    out[i] = t & mask;
  }
  uint64_t c = 0;
  for (int i = 0; i < an; i++) {
    uint64_t t = out[2 * i] + uint64_t(a[i]) * a[i] + c;
    out[2 * i] = uint32_t(t & mask);
    t = out[2 * i + 1] + (t >> 31);
    out[2 * i + 1] = uint32_t(t & mask);
    c = t >> 31;
  }
}

namespace {

// Short division by one digit.
void divide_by_digit(const uint32_t* a, int an, uint32_t d, uint32_t* q,
                     uint32_t* r) {
  uint64_t rem = 0;
  for (int i = an - 1; i >= 0; i--) {
    uint64_t cur = (rem << 31) | a[i];
    // rem is below d, so the quotient fits one digit.
    q[i] = uint32_t(cur / d);
    rem = cur % d;
  }
  r[0] = uint32_t(rem);
}

// Shifts n digits left by s bits (0 <= s < 31) into out (n + 1 digits).
void shift_left_bits(const uint32_t* a, int n, int s, uint32_t* out) {
  uint32_t carry = 0;
  for (int i = 0; i < n; i++) {
    uint32_t v = a[i];
    out[i] = ((v << s) | carry) & mask;
    carry = s ? v >> (31 - s) : 0;
  }
  out[n] = carry;
}

}  // namespace

void divmod(const uint32_t* a, int an, const uint32_t* b, int bn, uint32_t* q,
            uint32_t* r) {
  if (an < bn) {
    std::memcpy(r, a, sizeof(uint32_t) * size_t(an));
    std::memset(r + an, 0, sizeof(uint32_t) * size_t(bn - an));
    return;
  }
  if (bn == 1) {
    divide_by_digit(a, an, b[0], q, r);
    return;
  }
  // Normalise so that the divisor's top digit has bit 30 set.
  int s = 0;
  while (((b[bn - 1] << s) & 0x40000000) == 0) s++;
  // u has room for the digit that normalising shifts out of a. A divisor top digit of at least
  // 2^30 keeps each quotient estimate close.
  uint32_t u[bigint_capacity + 2], v[bigint_capacity + 1];
  shift_left_bits(a, an, s, u);
  shift_left_bits(b, bn, s, v);
  const uint64_t base = uint64_t(1) << 31;
  for (int j = an - bn; j >= 0; j--) {
    uint64_t top = (uint64_t(u[j + bn]) << 31) | u[j + bn - 1];
    uint64_t qhat = top / v[bn - 1];
    uint64_t rhat = top % v[bn - 1];
    // The divisor's second digit, present since bn is at least 2 here, lowers an estimate that is
    // too high. Once rhat reaches 2^31 the product can no longer exceed the right side.
    while (qhat >= base || qhat * v[bn - 2] > ((rhat << 31) | u[j + bn - 2])) {
      qhat--;
      rhat += v[bn - 1];
      if (rhat >= base) break;
    }
    // u[j .. j + bn] -= qhat v
    uint64_t carry = 0;
    int64_t borrow = 0;
    for (int i = 0; i < bn; i++) {
      uint64_t p = qhat * v[i] + carry;
      carry = p >> 31;
      int64_t t = int64_t(u[i + j]) - int64_t(p & mask) + borrow;
      u[i + j] = uint32_t(t) & mask;
      // The arithmetic shift gives 0 or -1, which is why borrow is added above.
      borrow = t >> 31;
    }
    int64_t t = int64_t(u[j + bn]) - int64_t(carry) + borrow;
    u[j + bn] = uint32_t(t) & mask;
    if (t < 0) {
      // The estimate was still one too high, so the divisor is added back once; the mask drops the
      // carry that cancels the borrow.
      qhat--;
      uint32_t c = 0;
      for (int i = 0; i < bn; i++) {
        uint32_t sum = u[i + j] + v[i] + c;
        u[i + j] = sum & mask;
        c = sum >> 31;
      }
      u[j + bn] = (u[j + bn] + c) & mask;
    }
    q[j] = uint32_t(qhat);
  }
  // Remainder: the low bn digits of u shifted back.
  for (int i = 0; i < bn; i++) {
    uint32_t hi = i + 1 < bn ? u[i + 1] : u[bn];
    r[i] = s ? ((u[i] >> s) | (hi << (31 - s))) & mask : u[i];
  }
}

void store(bigint& c, const uint32_t* d, int n, int sign) {
  n = clamp(d, n);
  int old = c.used;
  if (d != c.digits) std::memmove(c.digits, d, sizeof(uint32_t) * size_t(n));
  // Clears what a longer old value left behind, keeping unused digits zero. This relies on c.used
  // being valid on entry.
  for (int i = n; i < old; i++) c.digits[i] = 0;
  if (c.alloc < n) c.alloc = n;
  c.used = n;
  c.sign = n ? sign : 0;
}

}  // namespace bigint_digits
