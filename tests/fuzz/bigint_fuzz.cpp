// libFuzzer target: integer arithmetic on outside bytes. Three byte strings
// of up to 600 bytes (base, exponent, modulus) go through exponentiation,
// modular products, inverses and division. Within the capacity a result is
// below the modulus, an odd modulus gives the same power on the plain and
// the fixed-window paths, and q b + r = a.
#include "fuzz_check.h"
#include "tls/bigint.h"

namespace {

void read_part(bigint& a, const uint8_t*& data, size_t& size) {
  // A two-byte length (at most 600) then the bytes.
  size_t n = size >= 2 ? ((size_t(data[0]) << 8) | data[1]) % 601 : 0;
  if (size >= 2) {
    data += 2;
    size -= 2;
  }
  if (n > size) n = size;
  bigint_init(a);
  bigint_from_bytes(a, data, int(n));
  data += n;
  size -= n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bigint g, x, m, c, d;
  read_part(g, data, size);
  read_part(x, data, size);
  read_part(m, data, size);
  bigint_init(c);
  bigint_init(d);
  if (bigint_exptmod(g, x, m, c) == bigint_ok) {
    fuzz_check(bigint_cmp(c, m) < 0 && c.sign == 0, "power below modulus");
    if (m.used && (m.digits[0] & 1) &&
        bigint_bit_count(x) <= bigint_bit_count(m)) {
      fuzz_check(bigint_exptmod_fixed(g, x, m, d) == bigint_ok,
                 "fixed window takes the odd modulus");
      fuzz_check(bigint_cmp(c, d) == 0, "both paths give one power");
    }
  }
  if (bigint_mulmod(g, x, m, c) == bigint_ok)
    fuzz_check(bigint_cmp(c, m) < 0 && c.sign == 0, "product below modulus");
  if (bigint_invmod(g, m, c) == bigint_ok) {
    fuzz_check(bigint_cmp(c, m) < 0, "inverse below modulus");
    fuzz_check(bigint_mulmod(g, c, m, d) == bigint_ok &&
                   (bigint_cmp_digit(m, 1) == 0 || bigint_cmp_digit(d, 1) == 0),
               "inverse times value is 1");
  }
  bigint q, r, back;
  bigint_init(q);
  bigint_init(r);
  bigint_init(back);
  if (bigint_divmod(g, m, &q, &r) == bigint_ok &&
      bigint_mul(q, m, back) == bigint_ok) {
    fuzz_check(
        bigint_add(back, r, back) == bigint_ok && bigint_cmp(back, g) == 0,
        "q b + r = a");
    fuzz_check(bigint_cmp_mag(r, m) < 0, "remainder below divisor");
  }
  return 0;
}
