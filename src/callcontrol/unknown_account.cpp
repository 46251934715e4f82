/*
 * Makes a random 32-digit hexadecimal password on the first call and returns the same string for
 * the rest of the process.
 */
#include "callcontrol/unknown_account.h"

#include "foundation/text_util.h"

namespace {

constexpr int password_digits = 32;

str random_hex_digits(int n) {
  static const char digits[] = "0123456789abcdef";
  str bytes = secret_random_bytes(n);
  str out;
  // The low four bits choose the digit, which keeps the index within 0 to 15 even where char is
  // signed: 0xa7 gives "7".
  for (int i = 0; i < n; ++i) out += digits[bytes[i] & 0x0f];
  return out;
}

}  // namespace

const str& unknown_account_password() {
  static const str password = random_hex_digits(password_digits);
  return password;
}
