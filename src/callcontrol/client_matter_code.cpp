/*
 * Checks a code by its length and by plain ASCII ranges, so an accented letter, a space, a dot or
 * a slash is refused.
 */
#include "callcontrol/client_matter_code.h"

namespace {

constexpr int max_client_matter_code = 32;

bool code_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

bool client_matter_code_valid(const str& code) {
  if (code.empty() || code.length() > max_client_matter_code) return false;
  for (int i = 0; i < code.length(); ++i)
    if (!code_char(code[i])) return false;
  return true;
}
