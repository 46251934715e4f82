// Steady-clock times as hex text, for keeping them in text columns.
#include <cstring>

#include "foundation/clock.h"
#include "foundation/encoding.h"
#include "foundation/log.h"
#include "foundation/str.h"

str rtimestamp::to_hex() const {
  unsigned char b[8];
  uint64_t v = uint64_t(value);
  for (int i = 0; i < 8; i++) b[i] = (unsigned char)(v >> (8 * i));
  return hex_encode(str(b, 8), 0);
}

rtimestamp rtimestamp::from_hex(const str& text) {
  str b = hex_decode(text);
  if (b.length() != 8) return rtimestamp();
  uint64_t v = 0;
  for (int i = 7; i >= 0; i--) v = v << 8 | b[i];
  return rtimestamp(int64_t(v));
}

void rtimestamp::trace() const {
  if (!log_enabled(log_general, 5)) return;
  str hex = to_hex();
  log_write(log_general, 5, str::format("tick: %s", &hex), str::null);
}
