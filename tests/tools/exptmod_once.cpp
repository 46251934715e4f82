// Runs one fixed-window exponentiation of the private RSA operation, for
// instruction counts under callgrind: exptmod_once <light|heavy> <1|2>.
// The exponent is 2^1023 + 1 (light) or 2^1024 - 1 (heavy) over a fixed
// 1024-bit odd modulus; the second argument picks one of two bases of the
// same digit count.
#include <cstdio>
#include <cstring>

#include "tls/bigint.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: exptmod_once light|heavy 1|2\n");
    return 2;
  }
  static const char modulus[] =
      "C5F1A3B7D9E2F4061829384756ABCDEF0123456789ABCDEF0FEDCBA987654321"
      "9A8B7C6D5E4F3A2B1C0D9E8F7A6B5C4D3E2F1A0B9C8D7E6F5A4B3C2D1E0F1233"
      "F00DFACEB00CCAFE1234567890ABCDEF1122334455667788990AABBCCDDEEFF1"
      "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDE5";
  static const char base[] =
      "1234567890ABCDEF1234567890ABCDEF1234567890ABCDEF1234567890ABCDEF"
      "1234567890ABCDEF1234567890ABCDEF1234567890ABCDEF1234567890ABCDEF"
      "1234567890ABCDEF1234567890ABCDEF1234567890ABCDEF1234567890ABCDEF"
      "1234567890ABCDEF1234567890ABCDEF1234567890ABCDEF1234567890ABCDEF";
  bigint m, g, x, one, c;
  bigint_init(m);
  bigint_init(g);
  bigint_init(x);
  bigint_init(one);
  bigint_init(c);
  bigint_from_text(m, str(modulus), 16);
  bigint_set(one, 1);
  // Two bases of 33 digits: the text above and 2^1008 + 1.
  if (argv[2][0] == '2') {
    bigint_2exp(g, 1008);
    bigint_add(g, one, g);
  } else {
    bigint_from_text(g, str(base), 16);
  }
  if (strcmp(argv[1], "light") == 0) {
    bigint_2exp(x, 1023);
    bigint_add(x, one, x);
  } else {
    bigint_2exp(x, 1024);
    bigint_sub(x, one, x);
  }
  int rc = bigint_exptmod_fixed(g, x, m, c);
  printf("%d %d\n", rc, c.used);
  return rc == bigint_ok ? 0 : 1;
}
