// libFuzzer target: the tar reader and its name checks. Every member read
// has a safe name; the members written again read back the same (but those
// a cut archive left empty: the reader takes no empty member).
#include <map>

#include "config/tar.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  str text(data, int(size));
  tar_member_name(text);
  int v = tar_parse_octal(text.left(40));
  fuzz_check(v >= -1, "an octal value or -1");
  tar_name_is_safe(text.left(200));

  std::map<str, str> members;
  tar_read_members(text, members);
  tar_writer w;
  std::map<str, str> kept;
  for (const auto& m : members) {
    fuzz_check(tar_name_is_safe(m.first), "member names stay inside");
    if (m.second.empty()) continue;
    w.add_file(m.first, m.second);
    kept[m.first] = m.second;
  }
  std::map<str, str> again;
  fuzz_check(tar_read_members(w.finish(), again),
             "a written archive reads whole");
  fuzz_check(again == kept, "written members read back the same");
  return 0;
}
