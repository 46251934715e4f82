// Random bytes for the handshake.
#include "tls/tls_random.h"

#include "foundation/text_util.h"

// Shapes the output of secret_random_bytes for the handshake.
str random_bytes4(int n) {
  if (n <= 0) return str();
  return secret_random_bytes(4 * n);
}

str random_session_id(int n) { return random_bytes4(n); }

str random_nonzero_bytes(int n) {
  str out;
  while (out.length() < n) {
    // Draws 8 bytes more than needed, so that dropping 00 and FF seldom costs another round.
    str draw = secret_random_bytes(n - out.length() + 8);
    for (int i = 0; i < draw.length() && out.length() < n; i++) {
      unsigned char b = draw[i];
      if (b != 0x00 && b != 0xFF) out += char(b);
    }
  }
  return out;
}
