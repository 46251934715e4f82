// Multi-precision integers: records, comparison, signed arithmetic, shifts
// and division.
#include "tls/bigint.h"

#include <cstdarg>
#include <cstring>

#include "tls/bigint_digits.h"

using namespace bigint_digits;

namespace {

// Carries out signed arithmetic on fixed-size records by pairing magnitude routines with sign
// rules. A typical operation builds its result in a local digit array and only then hands it to
// store, which drops zero top digits and writes the destination. That order lets the destination
// be an operand and leaves it untouched when a capacity check fails. Subtraction becomes addition
// with b's sign flipped, and the modular functions go through bigint_divmod.
constexpr int cap = bigint_capacity;

// c := a + b where b is taken with the sign b_sign.
int signed_add(const bigint& a, const bigint& b, int b_sign, bigint& c) {
  // One digit more than a record holds, since add writes a carry digit even when it is zero.
  uint32_t out[cap + 1];
  if (a.sign == b_sign) {
    int len = add(a.digits, a.used, b.digits, b.used, out);
    if (clamp(out, len) > cap) return bigint_err_capacity;
    store(c, out, clamp(out, len), a.sign);
    return bigint_ok;
  }
  // With unlike signs the smaller magnitude is taken from the larger, as sub needs, and the larger
  // one's sign stays: 3 + (-5) computes 5 - 3 and stores -2.
  int cmp = compare(a.digits, a.used, b.digits, b.used);
  if (cmp == 0) {
    store(c, out, 0, 0);
    return bigint_ok;
  }
  if (cmp > 0) {
    int len = sub(a.digits, a.used, b.digits, b.used, out);
    store(c, out, len, a.sign);
  } else {
    int len = sub(b.digits, b.used, a.digits, a.used, out);
    store(c, out, len, b_sign);
  }
  return bigint_ok;
}

}  // namespace

int bigint_init(bigint& a) {
  std::memset(a.digits, 0, sizeof a.digits);
  a.used = 0;
  a.alloc = 64;
  a.sign = 0;
  return bigint_ok;
}

int bigint_init_size(bigint& a, int n) {
  // Sixteen spare digits, capped: n = 10 gives 26 and n = 300 gives 272. Digits past alloc are
  // left unset.
  int size = n + 16 > cap ? cap : (n < 0 ? 16 : n + 16);
  std::memset(a.digits, 0, sizeof(uint32_t) * size_t(size));
  a.used = 0;
  a.alloc = size;
  a.sign = 0;
  return bigint_ok;
}

int bigint_init_copy(bigint& a, const bigint& b) {
  bigint_init(a);
  return bigint_copy(b, a);
}

int bigint_init_many(bigint* a, ...) {
  va_list args;
  va_start(args, a);
  for (bigint* p = a; p; p = va_arg(args, bigint*)) bigint_init(*p);
  va_end(args);
  return bigint_ok;
}

void bigint_clear(bigint& a) {
  std::memset(a.digits, 0, sizeof(uint32_t) * size_t(a.alloc));
  a.used = 0;
  a.alloc = 0;
  a.sign = 0;
}

void bigint_clear_many(bigint* a, ...) {
  va_list args;
  va_start(args, a);
  for (bigint* p = a; p; p = va_arg(args, bigint*)) bigint_clear(*p);
  va_end(args);
}

int bigint_grow(bigint& a, int n) {
  if (n > cap) return bigint_err_capacity;
  // Digits above the old alloc may hold anything, so they are zeroed before alloc covers them.
  for (int i = a.alloc; i < n; i++) a.digits[i] = 0;
  if (n > a.alloc) a.alloc = n;
  return bigint_ok;
}

int bigint_shrink(bigint& a) {
  a.alloc = a.used;
  return bigint_ok;
}

void bigint_zero(bigint& a) {
  std::memset(a.digits, 0, sizeof(uint32_t) * size_t(a.alloc));
  a.used = 0;
  a.sign = 0;
}

void bigint_clamp(bigint& a) {
  a.used = clamp(a.digits, a.used);
  if (a.used == 0) a.sign = 0;
}

void bigint_exch(bigint& a, bigint& b) {
  bigint t = a;
  a = b;
  b = t;
}

int bigint_copy(const bigint& a, bigint& c) {
  if (&a == &c) return bigint_ok;
  store(c, a.digits, a.used, a.sign);
  return bigint_ok;
}

void bigint_set(bigint& a, uint32_t d) {
  uint32_t v = d & bigint_digit_mask;
  store(a, &v, 1, 0);
}

int bigint_abs(const bigint& a, bigint& c) {
  bigint_copy(a, c);
  c.sign = 0;
  return bigint_ok;
}

int bigint_2exp(bigint& a, int n) {
  if (n < 0 || n / 31 >= cap) return bigint_err_capacity;
  uint32_t out[cap] = {};
  // For n = 40 this sets bit 9 of digit 1.
  out[n / 31] = uint32_t(1) << (n % 31);
  store(a, out, n / 31 + 1, 0);
  return bigint_ok;
}

int bigint_cmp(const bigint& a, const bigint& b) {
  if (a.sign != b.sign) return a.sign ? -1 : 1;
  int m = compare(a.digits, a.used, b.digits, b.used);
  // Of two negative values the one with the larger magnitude is the smaller.
  return a.sign ? -m : m;
}

int bigint_cmp_mag(const bigint& a, const bigint& b) {
  return compare(a.digits, a.used, b.digits, b.used);
}

int bigint_cmp_digit(const bigint& a, uint32_t d) {
  if (a.sign) return -1;
  if (a.used > 1) return 1;
  uint32_t v = a.used ? a.digits[0] : 0;
  return v > d ? 1 : (v < d ? -1 : 0);
}

int bigint_bit_count(const bigint& a) {
  if (a.used == 0) return 0;
  // The top digit must not be zero, as __builtin_clz is undefined there. For 2^40, digit 1 holds
  // 512 and the count is 31 + (32 - 22) = 41.
  return 31 * (a.used - 1) + (32 - __builtin_clz(a.digits[a.used - 1]));
}

int bigint_byte_size(const bigint& a) { return (bigint_bit_count(a) + 7) / 8; }

int bigint_add(const bigint& a, const bigint& b, bigint& c) {
  return signed_add(a, b, b.sign, c);
}

int bigint_sub(const bigint& a, const bigint& b, bigint& c) {
  // A zero b keeps sign 0, so no negative zero enters the addition.
  return signed_add(a, b, b.used ? 1 - b.sign : 0, c);
}

int bigint_add_digit(const bigint& a, uint32_t d, bigint& c) {
  bigint t;
  // store reads the destination's old used count to know which digits to clear, so it must be set
  // here; the digits themselves may stay unset.
  t.used = t.alloc = t.sign = 0;
  bigint_set(t, d);
  return bigint_add(a, t, c);
}

int bigint_sub_digit(const bigint& a, uint32_t d, bigint& c) {
  bigint t;
  t.used = t.alloc = t.sign = 0;
  bigint_set(t, d);
  return bigint_sub(a, t, c);
}

int bigint_mul(const bigint& a, const bigint& b, bigint& c) {
  if (a.used == 0 || b.used == 0) {
    store(c, a.digits, 0, 0);
    return bigint_ok;
  }
  // Judged by digit counts before multiplying, so two operands of 136 digits are refused (136 +
  // 136 + 1 passes 272) whatever their product's true length.
  if (a.used + b.used + 1 > cap) return bigint_err_capacity;
  uint32_t out[cap];
  if (&a == &b)
    sqr(a.digits, a.used, out);
  else
    mul(a.digits, a.used, b.digits, b.used, out);
  store(c, out, a.used + b.used, a.sign ^ b.sign);
  return bigint_ok;
}

int bigint_sqr(const bigint& a, bigint& c) {
  if (a.used == 0) {
    store(c, a.digits, 0, 0);
    return bigint_ok;
  }
  if (2 * a.used + 1 > cap) return bigint_err_capacity;
  uint32_t out[cap];
  sqr(a.digits, a.used, out);
  store(c, out, 2 * a.used, 0);
  return bigint_ok;
}

int bigint_mul_digit(const bigint& a, uint32_t d, bigint& c) {
  d &= bigint_digit_mask;
  uint32_t out[cap + 1];
  uint64_t carry = 0;
  for (int i = 0; i < a.used; i++) {
    uint64_t t = uint64_t(a.digits[i]) * d + carry;
    out[i] = uint32_t(t & bigint_digit_mask);
    carry = t >> 31;
  }
  // Both factors are below 2^31, so the last carry fits one digit.
  out[a.used] = uint32_t(carry);
  int n = clamp(out, a.used + 1);
  if (n > cap) return bigint_err_capacity;
  store(c, out, n, 0);
  return bigint_ok;
}

int bigint_mul_2(const bigint& a, bigint& c) {
  return bigint_mul_2exp(a, 1, c);
}

int bigint_div_2(const bigint& a, bigint& c) {
  return bigint_div_2exp(a, 1, c, nullptr);
}

int bigint_mul_2exp(const bigint& a, int n, bigint& c) {
  if (n <= 0 || a.used == 0) return bigint_copy(a, c);
  int whole = n / 31, bits = n % 31;
  if (a.used + whole > cap + 1) return bigint_err_capacity;
  uint32_t out[cap + 2] = {};
  uint32_t carry = 0;
  for (int i = 0; i < a.used; i++) {
    uint32_t v = a.digits[i];
    // Bits pushed out of a digit enter the next one through carry: n = 33 moves one whole digit
    // and then 2 bits.
    out[i + whole] = ((v << bits) | carry) & bigint_digit_mask;
    carry = bits ? v >> (31 - bits) : 0;
  }
  out[a.used + whole] = carry;
  int len = clamp(out, a.used + whole + 1);
  if (len > cap) return bigint_err_capacity;
  store(c, out, len, a.sign);
  return bigint_ok;
}

int bigint_div_2exp(const bigint& a, int n, bigint& c, bigint* r) {
  if (n <= 0) {
    bigint_copy(a, c);
    if (r) bigint_zero(*r);
    return bigint_ok;
  }
  bigint low;
  low.used = low.alloc = low.sign = 0;
  if (r) {
    // Taken before c or r is written, since either may be a.
    bigint_mod_2exp(a, n, low);
    low.sign = low.used ? a.sign : 0;
  }
  int whole = n / 31, bits = n % 31;
  uint32_t out[cap];
  // Zero or negative when the shift removes every digit; the loop is then skipped and zero stored.
  // Shifting the magnitude rounds toward zero: -5 by 1 gives -2, remainder -1.
  int len = a.used - whole;
  for (int i = 0; i < len; i++) {
    uint32_t hi = i + whole + 1 < a.used ? a.digits[i + whole + 1] : 0;
    uint32_t lo = a.digits[i + whole];
    out[i] =
        bits ? ((lo >> bits) | (hi << (31 - bits))) & bigint_digit_mask : lo;
  }
  int sign = a.sign;
  if (r) bigint_copy(low, *r);
  store(c, out, len > 0 ? len : 0, sign);
  return bigint_ok;
}

int bigint_mod_2exp(const bigint& a, int n, bigint& c) {
  if (n <= 0) {
    store(c, a.digits, 0, 0);
    return bigint_ok;
  }
  // Past this test whole is below a.used, so copying whole + 1 digits stays within the digits in
  // use.
  if (n >= 31 * a.used) return bigint_copy(a, c);
  uint32_t out[cap];
  int whole = n / 31, bits = n % 31;
  std::memcpy(out, a.digits, sizeof(uint32_t) * size_t(whole + 1));
  // n = 40 keeps digit 0 and 9 bits of digit 1; n = 31 gives a mask of 0 and clears digit 1, which
  // store then drops.
  out[whole] &= (uint32_t(1) << bits) - 1;
  store(c, out, whole + 1, a.sign);
  return bigint_ok;
}

int bigint_shift_digits_left(bigint& a, int n) {
  if (n <= 0 || a.used == 0) return bigint_ok;
  if (a.used + n > cap) return bigint_err_capacity;
  uint32_t out[cap] = {};
  std::memcpy(out + n, a.digits, sizeof(uint32_t) * size_t(a.used));
  store(a, out, a.used + n, a.sign);
  return bigint_ok;
}

void bigint_shift_digits_right(bigint& a, int n) {
  if (n <= 0) return;
  if (n >= a.used) {
    store(a, a.digits, 0, 0);
    return;
  }
  uint32_t out[cap];
  std::memcpy(out, a.digits + n, sizeof(uint32_t) * size_t(a.used - n));
  store(a, out, a.used - n, a.sign);
}

int bigint_divmod(const bigint& a, const bigint& b, bigint* q, bigint* r) {
  if (b.used == 0) return bigint_err_value;
  uint32_t qd[cap] = {}, rd[cap];
  divmod(a.digits, a.used, b.digits, b.used, qd, rd);
  // With fewer digits than b, a is itself the remainder and the quotient has no digits. Otherwise
  // 5 digits by 3 give up to 3.
  int qn = a.used >= b.used ? a.used - b.used + 1 : 0;
  int rn = a.used >= b.used ? b.used : a.used;
  // Read before q is stored, as q may be a or b. The signs make -7 by 2 give q = -3 and r = -1.
  int a_sign = a.sign, b_sign = b.sign;
  if (q) store(*q, qd, qn, a_sign ^ b_sign);
  if (r) store(*r, rd, rn, a_sign);
  return bigint_ok;
}

int bigint_div_digit(const bigint& a, uint32_t d, bigint* q, uint32_t* rd) {
  bigint b;
  b.used = b.alloc = b.sign = 0;
  // Masks d to 31 bits; a result of 0 leaves b empty, which bigint_divmod refuses with
  // bigint_err_value.
  bigint_set(b, d);
  bigint r;
  r.used = r.alloc = r.sign = 0;
  int rc = bigint_divmod(a, b, q, &r);
  // Hands back the magnitude only: -7 by 2 puts 1 in rd.
  if (rc == bigint_ok && rd) *rd = r.used ? r.digits[0] : 0;
  return rc;
}

int bigint_mod(const bigint& a, const bigint& m, bigint& c) {
  bigint r;
  r.used = r.alloc = r.sign = 0;
  int rc = bigint_divmod(a, m, nullptr, &r);
  if (rc != bigint_ok) return rc;
  if (r.sign) {
    // |r| < |m|: |m| - |r|.
    uint32_t out[cap];
    // -7 mod 3 leaves r = -1 and gives 3 - 1 = 2. Working in out first lets c be m.
    int len = sub(m.digits, m.used, r.digits, r.used, out);
    store(c, out, len, 0);
    return bigint_ok;
  }
  return bigint_copy(r, c);
}

int bigint_addmod(const bigint& a, const bigint& b, const bigint& m,
                  bigint& c) {
  if (m.used == 0) return bigint_err_value;
  bigint t;
  t.used = t.alloc = t.sign = 0;
  // The sum is formed in full before reduction, so it must fit a record by itself.
  int rc = bigint_add(a, b, t);
  if (rc != bigint_ok) return rc;
  return bigint_mod(t, m, c);
}

int bigint_mulmod(const bigint& a, const bigint& b, const bigint& m,
                  bigint& c) {
  if (m.used == 0) return bigint_err_value;
  bigint t;
  t.used = t.alloc = t.sign = 0;
  // The unreduced product must pass bigint_mul's capacity check, so the operands' digit counts may
  // add up to 271 at most.
  int rc = bigint_mul(a, b, t);
  if (rc != bigint_ok) return rc;
  return bigint_mod(t, m, c);
}
