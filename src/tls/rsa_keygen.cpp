// RSA key generation: random primes from the kernel's generator.
#include "foundation/text_util.h"
#include "tls/rsa.h"

namespace {

void blank(bigint& t) { t.used = t.alloc = t.sign = 0; }

constexpr uint32_t public_exponent = 65537;
constexpr int miller_rabin_rounds = 40;
constexpr int trial_division_limit = 2000;

// The table is filled at compile time by trial division. The 302 odd primes below 2000 fit the 400
// places; a higher trial_division_limit may need a larger array, and 16 bits must still hold each
// prime.
struct small_primes {
  uint16_t p[400];
  int count;
  constexpr small_primes() : p(), count(0) {
    for (int v = 3; v < trial_division_limit; v += 2) {
      bool prime = true;
      for (int d = 3; d * d <= v; d += 2)
        if (v % d == 0) prime = false;
      if (prime) p[count++] = uint16_t(v);
    }
  }
};
constexpr small_primes primes;

// A uniformly drawn value 2 <= a <= m - 2.
bool random_base(const bigint& m, bigint& a) {
  // The eight extra bytes keep the remainder close to uniform. It lies in 0 to m - 4, and adding 2
  // gives 2 to m - 2: for m = 13, 0 to 9 becomes 2 to 11.
  int k = bigint_byte_size(m) + 8;
  str bytes = secret_random_bytes(k);
  bigint range;
  blank(range);
  if (bytes.length() != k || bigint_sub_digit(m, 3, range) != bigint_ok ||
      bigint_from_bytes(a, (const unsigned char*)bytes.data(), k) !=
          bigint_ok ||
      bigint_mod(a, range, a) != bigint_ok)
    return false;
  return bigint_add_digit(a, 2, a) == bigint_ok;
}

// Miller-Rabin with random bases on an odd candidate above the small primes.
bool probably_prime(const bigint& n) {
  bigint n1, d, a, x;
  blank(n1);
  blank(d);
  blank(a);
  blank(x);
  bigint_sub_digit(n, 1, n1);
  int s = 0;
  bigint_copy(n1, d);
  // Writes n - 1 as 2^s d with d odd: for n = 13, 12 becomes d = 3 and s = 2.
  while (d.used && (d.digits[0] & 1) == 0) {
    bigint_div_2(d, d);
    s++;
  }
  for (int round = 0; round < miller_rabin_rounds; round++) {
    if (!random_base(n, a) || bigint_exptmod(a, d, n, x) != bigint_ok)
      return false;
    if (bigint_cmp_digit(x, 1) == 0 || bigint_cmp(x, n1) == 0) continue;
    bool witness = true;
    // At most s - 1 squarings look for n - 1. For n = 13 and base 2, x starts at 2^3 = 8, and 8 *
    // 8 = 64 is 12 modulo 13, so the round passes. A base that never reaches n - 1 proves n
    // composite.
    for (int i = 1; i < s && witness; i++) {
      if (bigint_mulmod(x, x, n, x) != bigint_ok) return false;
      if (bigint_cmp(x, n1) == 0) witness = false;
    }
    if (witness) return false;
  }
  return true;
}

// A prime of exactly bits bits, top two bits set, p - 1 coprime to e.
bool random_prime(int bits, bigint& p) {
  int bytes_needed = (bits + 7) / 8;
  for (int attempt = 0; attempt < 100000; attempt++) {
    str bytes = secret_random_bytes(bytes_needed);
    if (bytes.length() != bytes_needed ||
        bigint_from_bytes(p, (const unsigned char*)bytes.data(),
                          bytes_needed) != bigint_ok)
      return false;
    // p := (p mod 2^(bits-2)) + 3 2^(bits-2): the top two bits set.
    bigint top;
    blank(top);
    // With bits = 8 the value becomes 192 to 255. Two such primes multiply to at least 192 * 192 =
    // 36864, above 2^15, so the modulus has its full 16 bits.
    bigint_mod_2exp(p, bits - 2, p);
    bigint_2exp(top, bits - 2);
    bigint_mul_digit(top, 3, top);
    bigint_add(p, top, p);
    p.digits[0] |= 1;
    bool composite = false;
    // Cheap divisions discard most candidates before the costly rounds. A candidate has at least
    // 256 bits, so it cannot itself be one of the small primes.
    for (int i = 0; i < primes.count && !composite; i++) {
      uint32_t r = 0;
      bigint_div_digit(p, primes.p[i], nullptr, &r);
      composite = r == 0;
    }
    uint32_t re = 0;
    // A remainder of 1 means that 65537 divides p - 1; e would then have no inverse modulo phi and
    // rsa_key_from_primes would fail.
    bigint_div_digit(p, public_exponent, nullptr, &re);
    if (composite || re == 1) continue;
    if (probably_prime(p)) return true;
  }
  return false;
}

str hex_text(const bigint& a) {
  char buffer[bigint_capacity * 8 + 2];
  bigint_to_text(a, buffer, 16);
  return str(buffer);
}

}  // namespace

int rsa_generate_key(int bits, rsa_key_record& key) {
  if (bits < 512 || bits > 4096 || bits % 2) return 0;
  int half = bits / 2;
  bigint p, q, diff, bound, e;
  blank(p);
  blank(q);
  blank(diff);
  blank(bound);
  blank(e);
  bigint_2exp(bound, half - 100);
  if (!random_prime(half, p)) return 0;
  do {
    if (!random_prime(half, q)) return 0;
    bigint_sub(p, q, diff);
    // Clearing the sign gives |p - q|, as either prime may be the larger. When they are too close
    // only q is drawn again.
    diff.sign = 0;
  } while (bigint_cmp(diff, bound) <= 0);
  bigint_set(e, public_exponent);
  return rsa_key_from_primes(hex_text(e), hex_text(p), hex_text(q), key);
}
