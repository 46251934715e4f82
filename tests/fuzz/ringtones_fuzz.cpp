// libFuzzer target: the ring tone file reader on any text. Properties: no
// crash; every kept pattern, type and header value is free of CR, LF and
// NUL (a header written from it stays one line); no kept tone is nameless.
#include "fuzz_check.h"
#include "provisioning/ringtones.h"

namespace {
bool one_line(const str& s) {
  for (int i = 0; i < s.length(); ++i)
    if (s[i] == '\r' || s[i] == '\n' || s[i] == '\0') return false;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ringtone_entries.clear();
  load_ringtones(str(data, static_cast<int>(size)));
  fuzz_check(ringtone_count() == int(ringtone_entries.size()), "the count");
  for (const auto& tone : ringtone_entries) {
    fuzz_check(!tone.first.empty(), "a tone has a name");
    for (const ringtone_entry& e : tone.second) {
      fuzz_check(one_line(e.ua), "the pattern is one line");
      fuzz_check(one_line(e.type), "the type is one line");
      fuzz_check(one_line(e.value), "the value is one line");
    }
  }
  return 0;
}
