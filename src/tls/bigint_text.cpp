// Multi-precision integers: byte and text forms.
#include <cstring>

#include "tls/bigint.h"
#include "tls/bigint_digits.h"

using namespace bigint_digits;

// Converts multi-precision integers to and from big-endian bytes, and to and from text in radix 2
// to 64. Digits hold 31 bits, so a byte or a power-of-two text digit may straddle two of them and
// is then joined from both. Other text output divides by the radix repeatedly, and text input
// multiplies by it. Both readers build the value in a local array first, so a capacity error
// leaves the target as it was. bigint_text_size gives the room bigint_to_text needs, sign and
// terminator included.
const char bigint_digit_alphabet[65] =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+/";

namespace {

constexpr int cap = bigint_capacity;

struct digit_value_table {
  unsigned char v[256];
  constexpr digit_value_table() : v() {
    // 64 marks a byte that is no digit. No accepted radix exceeds it, so the one test v >= radix
    // in bigint_from_text stops at foreign bytes and at digits too high for the radix.
    for (int i = 0; i < 256; i++) v[i] = 64;
    for (int i = 0; i < 64; i++)
      v[(unsigned char)"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstu"
                       "vwxyz+/"[i]] = (unsigned char)i;
  }
};
constexpr digit_value_table value_table;

void blank(bigint& t) { t.used = t.alloc = t.sign = 0; }

// s for a radix of 2^s (4 to 64), else 0.
int power_of_two_shift(int radix) {
  for (int s = 2; s <= 6; s++)
    if (radix == 1 << s) return s;
  return 0;
}

}  // namespace

const unsigned char bigint_digit_values[256] = {
#define R4(b)                                                   \
  value_table.v[b], value_table.v[b + 1], value_table.v[b + 2], \
      value_table.v[b + 3]
#define R16(b) R4(b), R4(b + 4), R4(b + 8), R4(b + 12)
#define R64(b) R16(b), R16(b + 16), R16(b + 32), R16(b + 48)
    R64(0), R64(64), R64(128), R64(192)
#undef R64
#undef R16
#undef R4
};

int bigint_from_bytes(bigint& a, const unsigned char* bytes, int n) {
  int start = 0;
  while (start < n && bytes[start] == 0) start++;
  int len = n - start;
  // Keeps 8 len within the 31 cap bits of out, so the write to out[d + 1] below stays inside the
  // array.
  if (len > (cap * 31) / 8) return bigint_err_capacity;
  uint32_t out[cap] = {};
  // Bytes from the last: bit position 8 k of the value.
  for (int k = 0; k < len; k++) {
    uint32_t byte = bytes[n - 1 - k];
    int bit = 8 * k, d = bit / 31, s = bit % 31;
    out[d] |= (byte << s) & bigint_digit_mask;
    // Above s = 23 fewer than 8 bits are left in the digit. Byte k = 3 starts at bit 24: its low 7
    // bits go to digit 0, its top bit to digit 1.
    if (s > 23) out[d + 1] |= byte >> (31 - s);
  }
  int digits = (8 * len + 30) / 31;
  if (digits > cap) return bigint_err_capacity;
  store(a, out, digits, 0);
  return bigint_ok;
}

int bigint_to_bytes(const bigint& a, unsigned char* buffer, int n) {
  int size = bigint_byte_size(a);
  // When n is too small, the low-order bytes are the ones kept.
  int count = size < n ? size : n;
  // Byte k from the bottom goes to position count - 1 - k.
  for (int k = 0; k < count; k++) {
    int bit = 8 * k, d = bit / 31, s = bit % 31;
    uint32_t v = a.digits[d] >> s;
    if (s > 23 && d + 1 < a.used) v |= a.digits[d + 1] << (31 - s);
    buffer[count - 1 - k] = (unsigned char)v;
  }
  return count;
}

int bigint_from_text(bigint& a, const str& text, int radix) {
  if (radix < 2 || radix > 64) return bigint_err_value;
  bigint t;
  blank(t);
  int i = 0, n = text.length(), negative = 0;
  const unsigned char* p = (const unsigned char*)text.data();
  if (n > 0 && p[0] == '-') {
    negative = 1;
    i = 1;
  }
  for (; i < n; i++) {
    unsigned char ch = p[i];
    if (radix < 36 && ch >= 'a' && ch <= 'z') ch = (unsigned char)(ch - 32);
    unsigned v = bigint_digit_values[ch];
    if (v >= unsigned(radix)) break;
    // t := t radix + v in place.
    uint64_t carry = v;
    for (int d = 0; d < t.used; d++) {
      uint64_t x = uint64_t(t.digits[d]) * unsigned(radix) + carry;
      t.digits[d] = uint32_t(x) & bigint_digit_mask;
      carry = x >> 31;
    }
    // The carry stays below the radix, so it fits one new digit.
    if (carry) {
      if (t.used == cap) return bigint_err_capacity;
      t.digits[t.used++] = uint32_t(carry);
    }
  }
  // Zero takes no sign, so "-0" and a lone "-" both give plain zero.
  t.sign = t.used ? negative : 0;
  return bigint_copy(t, a);
}

int bigint_text_size(const bigint& a, int radix) {
  if (radix < 2 || radix > 64) return 0;
  // Zero is written as an empty string, so the terminator is all it needs.
  if (a.used == 0) return 1;
  int extra = a.sign ? 2 : 1;
  if (radix == 2) return bigint_bit_count(a) + extra;
  int shift = power_of_two_shift(radix);
  // Rounds up: 9 bits in radix 16 give (9 + 3) / 4 = 3 digits.
  if (shift) return (bigint_bit_count(a) + shift - 1) / shift + extra;
  bigint t;
  blank(t);
  bigint_abs(a, t);
  int count = 0;
  while (t.used) {
    bigint_div_digit(t, uint32_t(radix), &t, nullptr);
    count++;
  }
  return count + extra;
}

int bigint_to_text(const bigint& a, char* buffer, int radix) {
  if (radix < 2 || radix > 64) return bigint_err_value;
  char* out = buffer;
  if (a.sign && a.used) *out++ = '-';
  bigint t;
  blank(t);
  bigint_abs(a, t);
  char* first = out;
  int shift = power_of_two_shift(radix);
  if (shift) {
    // Digits straight from the bits, lowest first.
    int bits = bigint_bit_count(t);
    for (int pos = 0; pos < bits; pos += shift) {
      int d = pos / 31, s = pos % 31;
      uint32_t v = t.digits[d] >> s;
      if (s + shift > 31 && d + 1 < t.used) v |= t.digits[d + 1] << (31 - s);
      *out++ = bigint_digit_alphabet[v & uint32_t(radix - 1)];
    }
    // The text is complete; this skips the division loop.
    t.used = 0;
  }
  while (t.used) {
    uint32_t rd = 0;
    bigint_div_digit(t, uint32_t(radix), &t, &rd);
    *out++ = bigint_digit_alphabet[rd];
  }
  for (char *l = first, *r = out - 1; l < r; l++, r--) {
    char c = *l;
    *l = *r;
    *r = c;
  }
  *out = 0;
  return bigint_ok;
}

str bigint_to_byte_str(const bigint& a) {
  if (a.used == 0) return str();
  // 32 bits of room per 31-bit digit, so the value is not cut.
  unsigned char buffer[cap * 4];
  int n = bigint_to_bytes(a, buffer, int(sizeof buffer));
  return str(buffer, n);
}
