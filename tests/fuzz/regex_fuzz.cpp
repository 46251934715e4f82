// libFuzzer target: regex match and substitution and ENUM domains. The
// first line is the pattern (or rule), the rest the subject. One regex call
// per input: each is bounded by the engine's step limit, which under the
// sanitizers takes most of a second.
#include <cstring>

#include "foundation/regex.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* nl =
      static_cast<const uint8_t*>(std::memchr(data, '\n', size));
  size_t cut = nl ? size_t(nl - data) : size;
  str pattern(data, int(cut));
  str subject(data + cut + (nl ? 1 : 0), int(size - cut - (nl ? 1 : 0)));
  switch (size % 3) {
    case 0:
    case 1: {
      str m = regex_match(subject, pattern, size % 3 == 1);
      fuzz_check(fuzz_text(subject).find(fuzz_text(m)) != std::string::npos,
                 "a match is part of the subject");
      break;
    }
    case 2: {
      regex_variables vars;
      vars['r'] = str("1234");
      vars['u'] = subject.left(8);
      regex_substitute_with(subject, pattern, vars);
      break;
    }
  }
  enum_domain(subject, str("e164.arpa"));
  return 0;
}
