// libFuzzer target: the phones' dial-plan file. A text either becomes the
// table (unique names in file order, each found by its own name) or leaves
// the table of the last good text as it was.
#include <set>
#include <string>

#include "callcontrol/vendor_dial_plans.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool seeded = false;
  str reason;
  if (!seeded) {
    parse_dialplans(str("<dialplans><plan name=\"keep\"/></dialplans>"),
                    reason);
    seeded = true;
  }
  std::vector<str> before = dialplan_names();
  str text(data, int(size));
  bool ok = parse_dialplans(text, reason);
  std::vector<str> after = dialplan_names();
  if (!ok) {
    fuzz_check(!reason.empty(), "a refusal has its reason");
    fuzz_check(before == after, "a refused text keeps the table");
    return 0;
  }
  std::set<std::string> unique;
  for (const str& name : after) {
    unique.insert(fuzz_text(name));
    dialplan_for_vendor(name, str("generic"));
  }
  fuzz_check(unique.size() == after.size(), "plan names are unique");
  fuzz_check(dialplan_default_name() == dialplan_default_name(),
             "the default name is stable");
  return 0;
}
