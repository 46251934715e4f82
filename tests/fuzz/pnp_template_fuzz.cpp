// libFuzzer target: plug-and-play templates and parameter values that
// include each other. The input is split at NUL bytes: the template, then
// the values of the parameters p0, p1, ... Properties: the output and the
// work stay within the bound of a file (a file beyond it is refused as
// empty), and the run ends.
#include <unistd.h>

#include <cstdlib>

#include "config/schema.h"
#include "config/settings.h"
#include "foundation/run_locks.h"
#include "fuzz_check.h"
#include "provisioning/plug_and_play.h"
#include "provisioning/pnp_template.h"

namespace {

int account = 0;

bool setup() {
  char tmpl[] = "/tmp/deravud_pnp_fuzz_XXXXXX";
  if (!mkdtemp(tmpl) || chdir(tmpl) != 0) return false;
  settings_assign_defaults();
  config_tables_setup();
  int d = domains.new_row(false);
  domains.set(d, col_name, str("localhost"), true, false);
  int e = extensions.new_row(false);
  extensions.set(e, col_password, str("pw&<>"), true, false);
  account = users.new_row(false);
  users.set(account, col_type, t_extensions, false, false);
  users.set(account, col_domain, str(d, 1), false, false);
  users.set(account, col_id, str(e, 1), true, false);
  pnp_entries[str("f.xml")].encoding = str("xml");
  ctrl_run_mutex.lock();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = setup();
  fuzz_check(ready, "set-up");
  pnp_parms.clear();
  str input(data, int(size));
  str text;
  int piece = 0, start = 0;
  for (int i = 0; i <= input.length(); ++i) {
    if (i < input.length() && input[i] != 0) continue;
    str part = input.substr(start, i - start);
    if (piece == 0) {
      text = part;
    } else {
      int r = pnp_parms.new_row(false);
      pnp_parms.set(r, col_name, str::format("p%d", piece - 1), false, false);
      pnp_parms.set(r, col_value, part, false, false);
    }
    ++piece;
    start = i + 1;
  }
  std::map<str, str> vars;
  vars[str("ip")] = str("\x7f\x00\x00\x01", 4);
  pnp_work work;
  str out = pnp_template(text, str("f.xml"), str("xml"), {account, account},
                         vars, 1, work);
  fuzz_check(out.length() <= pnp_work_limit, "output within the bound");
  fuzz_check(!work.too_big || out.empty(), "a file beyond the bound is empty");
  return 0;
}
