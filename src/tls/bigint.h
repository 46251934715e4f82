// Signed multi-precision integers in fixed records: up to bigint_capacity
// digits of 31 bits, held by value, never on the heap.
//
// Every operation is a plain function on records passed by reference that
// returns a result code (bigint_ok or a negative bigint_err_*) and writes its
// result into its last record argument; any destination may be the same
// record as an operand. A failing operation leaves its destination as it was.
// No state is shared: all functions may run on any thread at once.
//
// Stack use: bigint_exptmod keeps a window table of up to 256 entries of 135
// digits (about 140 KB); run it only on threads with ordinary (8 MB) stacks.
#pragma once

#include <cstdint>

#include "foundation/str.h"

constexpr int bigint_digit_bits = 31;
constexpr uint32_t bigint_digit_mask = 0x7FFFFFFF;
constexpr int bigint_capacity = 272;  // digits: 8432 bits

constexpr int bigint_ok = 0;
constexpr int bigint_err_memory = -2;    // bigint_init_many only (never)
constexpr int bigint_err_value = -3;     // division by 0, no inverse, radix
constexpr int bigint_err_capacity = -4;  // a value would pass the capacity

struct bigint {
  int32_t used;   // digits in use; 0 for zero
  int32_t alloc;  // nominal digit count; digits used..alloc-1 are zero
  int32_t sign;   // 0 non-negative, 1 negative
  uint32_t digits[bigint_capacity];  // least significant first, bit 31 zero
};

// The 64 digit characters: 0-9, A-Z, a-z, "+", "/".
extern const char bigint_digit_alphabet[65];
// Character code to digit value; 64 for a character that is no digit.
extern const unsigned char bigint_digit_values[256];

// Record management.
int bigint_init(bigint& a);              // zero, alloc 64
int bigint_init_size(bigint& a, int n);  // zero, alloc n + 16 (capped)
int bigint_init_copy(bigint& a, const bigint& b);
int bigint_init_many(bigint* a, ...);    // list ended by nullptr
void bigint_clear(bigint& a);            // used and alloc 0
void bigint_clear_many(bigint* a, ...);  // list ended by nullptr
int bigint_grow(bigint& a, int n);       // err_capacity above capacity
int bigint_shrink(bigint& a);            // alloc := used
void bigint_zero(bigint& a);
void bigint_clamp(bigint& a);  // drops zero top digits
void bigint_exch(bigint& a, bigint& b);
int bigint_copy(const bigint& a, bigint& c);
void bigint_set(bigint& a, uint32_t d);  // one digit, d & mask
int bigint_abs(const bigint& a, bigint& c);
int bigint_2exp(bigint& a, int n);  // a := 2^n

// Comparison and size.
int bigint_cmp(const bigint& a, const bigint& b);      // by signed value
int bigint_cmp_mag(const bigint& a, const bigint& b);  // by magnitude
int bigint_cmp_digit(const bigint& a, uint32_t d);
int bigint_bit_count(const bigint& a);
int bigint_byte_size(const bigint& a);
// Characters bigint_to_text writes, terminating zero included; 0 for a
// radix outside 2 to 64.
int bigint_text_size(const bigint& a, int radix);

// Arithmetic.
int bigint_add(const bigint& a, const bigint& b, bigint& c);
int bigint_sub(const bigint& a, const bigint& b, bigint& c);
int bigint_add_digit(const bigint& a, uint32_t d, bigint& c);
int bigint_sub_digit(const bigint& a, uint32_t d, bigint& c);
int bigint_mul(const bigint& a, const bigint& b, bigint& c);
int bigint_sqr(const bigint& a, bigint& c);
int bigint_mul_digit(const bigint& a, uint32_t d, bigint& c);  // |a| d
int bigint_mul_2(const bigint& a, bigint& c);
int bigint_div_2(const bigint& a, bigint& c);  // |a| >> 1, sign kept
int bigint_mul_2exp(const bigint& a, int n, bigint& c);
// c := a >> n; r (when given) := a mod 2^n.
int bigint_div_2exp(const bigint& a, int n, bigint& c, bigint* r);
int bigint_mod_2exp(const bigint& a, int n, bigint& c);
int bigint_shift_digits_left(bigint& a, int n);
void bigint_shift_digits_right(bigint& a, int n);
// Truncated division: q := a / b, r := a - q b (each when given); the
// remainder takes the sign of a. err_value for b of 0.
int bigint_divmod(const bigint& a, const bigint& b, bigint* q, bigint* r);
int bigint_div_digit(const bigint& a, uint32_t d, bigint* q, uint32_t* rd);
int bigint_mod(const bigint& a, const bigint& m, bigint& c);  // 0 <= c < |m|
int bigint_addmod(const bigint& a, const bigint& b, const bigint& m, bigint& c);
int bigint_mulmod(const bigint& a, const bigint& b, const bigint& m, bigint& c);
// c := g^x mod m (sliding window; Montgomery for odd m of 5 to 135 digits,
// Barrett otherwise). The sign of x is ignored. Time depends on the values:
// for public values only.
int bigint_exptmod(const bigint& g, const bigint& x, const bigint& m,
                   bigint& c);
// c := g^x mod m for an odd m and 0 <= x < 2^bit_count(m), with work that
// does not depend on g or x: a fixed window of 5 bits over the bit length of
// m, table entries selected by mask, the final Montgomery subtraction always
// done. For secret exponents. err_value for an even m or a longer x.
int bigint_exptmod_fixed(const bigint& g, const bigint& x, const bigint& m,
                         bigint& c);
// c := a^-1 mod m (binary extended Euclid); err_value when there is none.
int bigint_invmod(const bigint& a, const bigint& m, bigint& c);

// Reduction steps.
int bigint_montgomery_setup(const bigint& m, uint32_t& rho);
int bigint_montgomery_norm(bigint& a, const bigint& m);  // R mod m
int bigint_montgomery_reduce(bigint& x, const bigint& m, uint32_t rho);
int bigint_barrett_setup(bigint& mu, const bigint& m);
int bigint_barrett_reduce(bigint& x, const bigint& m, const bigint& mu);

// Conversions.
int bigint_from_bytes(bigint& a, const unsigned char* bytes, int n);
// Writes at most n bytes big-endian (the n lowest-order ones of a longer
// value); zero writes nothing. Returns the number of bytes written.
int bigint_to_bytes(const bigint& a, unsigned char* buffer, int n);
// Reads digits up to the first non-digit (upper-casing below radix 36);
// a leading "-" makes the value negative.
int bigint_from_text(bigint& a, const str& text, int radix);
// Writes the text and a zero byte; the buffer holds bigint_text_size bytes.
int bigint_to_text(const bigint& a, char* buffer, int radix);
str bigint_to_byte_str(const bigint& a);  // magnitude; zero gives ""
