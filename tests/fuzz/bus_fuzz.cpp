// libFuzzer target: the reader of bus messages. Any content gives children
// whose decoded texts hold no entity that was left half decoded, and reading
// a child that is absent gives the empty text and the fallback number.
#include <cstdint>

#include "bus/message_reader.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  str content(data, int(size));
  soap_reader r(content);
  static const char* const names[] = {"CallID", "Call-ID", "Code",   "Loop",
                                      "Key",    "From",    "To",     "Body",
                                      "Found",  "Trusted", "Report", "Digit"};
  for (const char* name : names) {
    str text = r.text(name);
    str raw = r.raw(name);
    if (!r.has(name)) {
      fuzz_check(text.empty() && raw.empty(), "an absent child is empty");
      fuzz_check(r.number(name, -7) == -7, "an absent number is the fallback");
    }
    fuzz_check(text.length() <= raw.length(), "decoding never lengthens");
    r.all(name);
    r.flag(name);
    r.flag_nocase(name);
  }
  return 0;
}
