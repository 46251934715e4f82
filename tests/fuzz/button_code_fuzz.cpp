// libFuzzer target: random To user parts and From texts into
// handle_button_code with random domain codes (empty ones included). The
// input is cut at NUL bytes: the eight codes, the To user part, the From
// text. Properties: no crash, no colines row but the named line's changed,
// cfa never holds CR, LF or NUL.
#include <unistd.h>

#include "callcontrol/voicemail_entries.h"
#include "config/schema.h"
#include "config/settings.h"
#include "foundation/run_locks.h"
#include "fuzz_check.h"
#include "provisioning/button_codes.h"

namespace {

// Rows made once by setup and shared by every input. The tables are not cleared between inputs, so
// a value one input leaves behind is still there for the next.
int domain = 0, ext1 = 0, reg = 0, line1 = 0, line2 = 0;

// Links the users row and its alias row to each other. The id is a row of the table that the type
// names, while the returned number is the users row, so the two must not be mixed up.
int account(const str& type, const char* name, int id) {
  int u = users.new_row(false);
  users.set(u, col_type, type, false, false);
  users.set(u, col_domain, str(domain, 1), false, false);
  users.set(u, col_id, str(id, 1), false, false);
  int a = user_alias.new_row(false);
  user_alias.set(a, col_user, str(u, 1), false, false);
  user_alias.set(a, col_domain, str(domain, 1), false, false);
  user_alias.set(a, col_name, str(name), false, false);
  users.set(u, col_alias, str(a, 1), false, false);
  return u;
}

bool setup() {
  char tmpl[] = "/tmp/deravud_button_code_fuzz_XXXXXX";
  // mkdtemp writes the final name into tmpl, which is why that is a writable array and not a
  // literal.
  if (!mkdtemp(tmpl) || chdir(tmpl) != 0) return false;
  settings_assign_defaults();
  config_tables_setup();
  voicemail_calls.send_extension_status_email = [](int) {};
  domain = domains.new_row(false);
  domains.set(domain, col_name, str("pbx.example"), false, false);
  ext1 = account(t_extensions, "201", extensions.new_row(false));
  line1 = colines.new_row(false);
  line2 = colines.new_row(false);
  account(t_colines, "L1", line1);
  account(t_colines, "L2", line2);
  reg = registrations.new_row(false);
  registrations.set(reg, col_fuser, str(ext1, 1), false, false);
  registrations.set(reg, col_domain, str(domain, 1), false, false);
  // Taken once and kept, so every input runs with the lock held.
  ctrl_run_mutex.lock();
  return true;
}

// The order here decides which input part fills which code: part 0 goes to the seize code, part 7
// to the cfad code.
const str* const codes[] = {&col_code_seize,       &col_code_unseize,
                            &col_code_dnde,        &col_code_dndd,
                            &col_code_agent_login, &col_code_agent_logout,
                            &col_code_cfae,        &col_code_cfad};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = setup();
  fuzz_check(ready, "set-up");
  str input(data, int(size));
  str part[10];
  // Input "a", NUL, "b" gives part 0 "a" and part 1 "b"; p then stays at the length 3, so parts 2
  // to 9 are empty.
  for (int i = 0, p = 0; i < 10; i++) {
    int end = p;
    while (end < input.length() && input[end] != 0) end++;
    part[i] = input.substr(p, end - p);
    p = end + 1 > input.length() ? input.length() : end + 1;
  }
  for (int i = 0; i < 8; i++)
    domains.set(domain, *codes[i], part[i], false, false);
  // Read afresh for each input, because an earlier one may have left a user on a line.
  str before[2] = {colines.get(line1, col_user), colines.get(line2, col_user)};
  str from = part[9].empty() ? str("<sip:201@pbx.example>") : part[9];
  handle_button_code(reg, from, str("<sip:") + part[8] + "@pbx.example>");
  // Each comparison adds 0 or 1, so 2 means that a single call touched both lines.
  int changed = (colines.get(line1, col_user) != before[0]) +
                (colines.get(line2, col_user) != before[1]);
  fuzz_check(changed <= 1, "at most the named line changed");
  // ext1 is a users row; its id column leads to the extensions row that holds cfa.
  str cfa = extensions.get(users.get(ext1, col_id).to_int(), col_cfa);
  for (int i = 0; i < cfa.length(); i++)
    fuzz_check(cfa[i] != '\r' && cfa[i] != '\n' && cfa[i] != 0,
               "cfa holds no line break or NUL");
  return 0;
}
