// libFuzzer target: the From of a group call's legs from a caller's From
// and the group's rule and display text. The input is the From text, a
// NUL, the rule, a NUL and the display text. Properties: no crash; for a
// From that parses, the result parses too, keeps the From's URI and tag
// and holds no CR, LF or NUL.
#include <string>

#include "callcontrol/calls.h"
#include "config/schema.h"
#include "config/settings.h"
#include "features/hunt_call_variable.h"
#include "foundation/log.h"
#include "fuzz_check.h"
#include "sip/name_addr.h"
#include "sip/uri.h"

namespace {
int row = 0;
bool one_line(const str& s) {
  for (int i = 0; i < s.length(); ++i)
    if (s[i] == '\r' || s[i] == '\n' || s[i] == '\0') return false;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  log_up = false;
  for (int i = 0; i < setting_count; ++i) setting_values[i] = str::null;
  settings_assign_defaults();
  config_tables_setup();
  row = calls.new_row(false);
  calls.set(row, col_id, str("f@h#1"), false, false);
  calls.set(row, col_to, str("<sip:300@d1.example>"), false, false);
  calls.set(row, col_cmc, str("4711"), false, false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  size_t a = in.find('\0');
  std::string from = in.substr(0, a);
  std::string rule, display;
  if (a != std::string::npos) {
    size_t b = in.find('\0', a + 1);
    rule = in.substr(a + 1,
                     b == std::string::npos ? std::string::npos : b - a - 1);
    if (b != std::string::npos) display = in.substr(b + 1);
  }
  str from_text(from.c_str());
  calls.set(row, col_from, from_text, false, false);
  str result = hunt_call_variable(row, str(display.c_str()), str(rule.c_str()));
  name_addr before(from_text);
  if (!before.valid() || !one_line(from_text)) return 0;
  fuzz_check(one_line(result), "the result is one line");
  name_addr after(result);
  fuzz_check(after.valid(), "the result parses");
  fuzz_check(after.get_uri().to_string() == before.get_uri().to_string(),
             "the URI stays");
  fuzz_check(after.tag() == before.tag(), "the tag stays");
  return 0;
}
