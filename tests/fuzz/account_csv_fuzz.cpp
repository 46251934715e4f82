// libFuzzer target: the account import and export. The first byte gives the
// session's level (0 or 1) and the domain's account limit (0 to 7, or none);
// the rest is the CSV text. Properties: no crash, every account made has a
// type and a name, the count never passes the limit, and the export read
// back into a second domain gives every extension again.
#include <sys/stat.h>
#include <unistd.h>

#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/settings.h"
#include "fuzz_check.h"
#include "web/http_session.h"
#include "webadmin/account_csv.h"
#include "webadmin/list_pages.h"

namespace {

int add_domain(const char* name) {
  int d = domains.new_row(false);
  domains.set(d, col_name, str(name), true, false);
  int a = domain_alias.new_row(false);
  domain_alias.set(a, col_domain, str(d, 1), false, false);
  domain_alias.set(a, col_name, str(name), true, false);
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mkdir("work", 0700);
  fuzz_check(chdir("work") == 0, "a working directory");
  for (int i = 0; i < setting_count; i++) setting_values[i] = str::null;
  settings_assign_defaults();
  config_tables_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  config_tables_clear();
  int d = add_domain("one.example");
  int limit = data[0] >> 5 & 7;
  bool limited = data[0] & 16;
  if (limited) domains.set(d, col_max_accounts, str(limit, 1), true, false);
  http_session s;
  s.level = data[0] & 1;
  s.variables[str("domain")] = str(d, 1);
  import_accounts_csv(str(data + 1, int(size - 1)), s);
  str domain_text(d, 1);
  row_set made = users.select(col_domain, domain_text, table::all, 0, false);
  fuzz_check(!limited || (int)made.size() <= limit, "the limit holds");
  fuzz_check(s.variables[str("csv_imported")].to_int() == (int)made.size(),
             "the count reported is the count made");
  for (int u : made) {
    fuzz_check(!users.get(u, col_type).empty(), "an account has a type");
    fuzz_check(!user_alias_name(u).empty(), "an account has a name");
  }
  // Read back into a second domain, the export gives every extension again
  // by its primary name ("+" names are held across domains).
  list_word_map types = {{t_extensions, t_extensions}};
  str first = get_users_csv(d, types);
  int e = add_domain("two.example");
  s.level = 0;
  s.variables[str("domain")] = str(e, 1);
  import_accounts_csv(str("alias;display;type\r\n") + first, s);
  for (int u : made) {
    str name = user_alias_name(u);
    if (users.get(u, col_type) != t_extensions || name[0] == '+') continue;
    fuzz_check(find_account(e, name, false) != 0,
               "an exported extension is imported again");
  }
  return 0;
}
