#include "sip/call_id.h"

#include <atomic>

#include "foundation/text_util.h"

namespace {
std::atomic<int> call_id_counter{1};
const char hex_digits[] = "0123456789abcdef";
}  // namespace

str make_call_id() {
  str secret = secret_random_bytes(7);
  char text[9];
  for (int i = 0; i < 7; i++) text[i] = hex_digits[secret[i] & 15];
  int step = call_id_counter.fetch_add(1);
  text[7] = hex_digits[(unsigned(random32()) + unsigned(step)) & 15];
  text[8] = 0;
  int tag = int(secret_random32() & 0x7fffffffu);
  return str(text) + "@pbx#" + str(tag, 1);
}
