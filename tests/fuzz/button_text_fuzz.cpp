// libFuzzer target: random labels, parameters, display names and cfa values
// through button_state_text. The input is cut at NUL bytes: parameter, cfa,
// first name, translated label; the first byte picks the button type.
// Properties: no crash; the text is lines of a letter, "=" and a value,
// each ended by CR LF with no CR or LF inside, and ends with the empty line.
#include <unistd.h>

#include <string>

#include "config/schema.h"
#include "config/settings.h"
#include "foundation/run_locks.h"
#include "fuzz_check.h"
#include "provisioning/button_states.h"
#include "provisioning/feature_calls.h"

namespace {

int domain = 0, ext1 = 0, button = 0;
// The translate hook returns this whatever it is asked for, so it has to be set before
// button_state_text runs.
str label;

bool setup() {
  char tmpl[] = "/tmp/deravud_button_text_fuzz_XXXXXX";
  if (!mkdtemp(tmpl) || chdir(tmpl) != 0) return false;
  settings_assign_defaults();
  config_tables_setup();
  domain = domains.new_row(false);
  domains.set(domain, col_code_cfae, str("*71"), false, false);
  domains.set(domain, col_code_intercom, str("*90"), false, false);
  ext1 = users.new_row(false);
  users.set(ext1, col_type, t_extensions, false, false);
  users.set(ext1, col_domain, str(domain, 1), false, false);
  users.set(ext1, col_id, str(extensions.new_row(false), 1), false, false);
  int a = user_alias.new_row(false);
  user_alias.set(a, col_user, str(ext1, 1), false, false);
  user_alias.set(a, col_name, str("201"), false, false);
  users.set(ext1, col_alias, str(a, 1), false, false);
  // The button reaches its domain, and with it the two codes set above, through this profile row.
  int profile = button_lists.new_row(false);
  button_lists.set(profile, col_domain, str(domain, 1), false, false);
  button = buttons.new_row(false);
  buttons.set(button, col_profile, str(profile, 1), false, false);
  provisioning_calls.translate = [](const str&, const str&, const str&) {
    return label;
  };
  ctrl_run_mutex.lock();
  return true;
}

// Indexed by the first byte modulo 8, so the list must keep eight entries.
const char* const types[] = {"speed", "redirect", "dnd", "long",
                             "mwi",   "intercom", "blf", "none"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = setup();
  fuzz_check(ready, "set-up");
  // Without a first byte there is no type to pick, and size - 1 would wrap round.
  if (size == 0) return 0;
  str rest(data + 1, int(size - 1));
  str part[4];
  // Parts missing at the end come out empty, and anything after the fourth NUL is ignored.
  for (int i = 0, p = 0; i < 4; i++) {
    int end = p;
    while (end < rest.length() && rest[end] != 0) end++;
    part[i] = rest.substr(p, end - p);
    p = end + 1 > rest.length() ? rest.length() : end + 1;
  }
  int row = users.get(ext1, col_id).to_int();
  // Byte 0x83 is 131, and 131 % 8 is 3, so it picks "long"; its top bit also makes the button name
  // ext1 below. The top bit adds 128, a multiple of 8, so the two choices do not affect each
  // other.
  buttons.set(button, col_type, str(types[data[0] % 8]), false, false);
  buttons.set(button, col_parameter, part[0], false, false);
  buttons.set(button, col_number, part[0], false, false);
  buttons.set(button, col_user, str(data[0] & 0x80 ? ext1 : 0, 1), false,
              false);
  // One input part feeds both cfa and cfb, and the next one both the first name and the voicemail
  // indicator.
  extensions.set(row, col_cfa, part[1], false, false);
  extensions.set(row, col_cfb, part[1], false, false);
  extensions.set(row, col_first_name, part[2], false, false);
  extensions.set(row, col_vm_indicator, part[2], false, false);
  label = part[3];
  std::string t = fuzz_text(button_state_text(button, ext1));
  // The size test comes first because size() - 2 would wrap on a shorter text. It also refuses a
  // lone CR LF, which would be an empty line with nothing before it.
  fuzz_check(t.size() >= 4 && t.compare(t.size() - 2, 2, "\r\n") == 0,
             "the text ends with CR LF");
  size_t p = 0;
  // Each pass moves p past one CR LF, and the first empty line ends the walk. The shortest text
  // that meets all the checks has six characters: a letter, "=", CR LF, CR LF.
  for (;;) {
    size_t end = t.find("\r\n", p);
    fuzz_check(end != std::string::npos, "every line ends with CR LF");
    std::string line = t.substr(p, end - p);
    p = end + 2;
    if (line.empty()) break;
    fuzz_check(
        line.size() >= 2 && line[1] == '=' && line[0] >= 'a' && line[0] <= 'z',
        "a line is letter=value");
    // The explicit length 3 keeps the NUL in the set; built from the literal alone, the string
    // would stop before it and hold only CR and LF.
    fuzz_check(
        line.find_first_of(std::string("\r\n\0", 3)) == std::string::npos,
        "no CR, LF or NUL inside a value");
  }
  // Fails when anything follows the first empty line, for example a value that brought in its own
  // blank line.
  fuzz_check(p == t.size(), "the empty line ends the text");
  return 0;
}
