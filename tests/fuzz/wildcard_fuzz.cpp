// libFuzzer target: wildcard patterns. The first line is the pattern, the
// rest the subject.
#include <cstring>

#include "foundation/wildcard.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* nl =
      static_cast<const uint8_t*>(std::memchr(data, '\n', size));
  size_t cut = nl ? size_t(nl - data) : size;
  str pattern(data, int(cut));
  str subject(data + cut + (nl ? 1 : 0), int(size - cut - (nl ? 1 : 0)));
  bool matched = wildcard_match(subject, pattern);
  bool plain = true;
  for (int i = 0; i < pattern.length(); i++)
    if (std::strchr("*%?$[\\", pattern[i])) plain = false;
  if (plain)
    fuzz_check(matched == (subject == pattern),
               "a plain pattern matches itself only");
  // A run in front or behind matches whatever the pattern matched.
  if (matched) {
    fuzz_check(wildcard_match(subject, str("*") + pattern),
               "a leading run keeps a match");
    fuzz_check(wildcard_match((str("x") + subject), str("?") + pattern),
               "one more byte for one more \"?\"");
  }
  fuzz_check(wildcard_match(subject, str("*")), "\"*\" matches anything");
  return 0;
}
