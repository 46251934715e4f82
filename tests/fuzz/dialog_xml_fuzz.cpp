// libFuzzer target: the from, to and id texts of calls rows (they come from
// callers' headers) through the dialog records and the dialog-info XML of
// the accounts that see them. The input is cut at NUL bytes into from, to
// and id; the first byte picks the call state. Property: no crash, and
// every document is well-formed XML.
#include <unistd.h>

#include "config/account_lookups.h"
#include "config/schema.h"
#include "config/settings.h"
#include "foundation/constants.h"
#include "foundation/run_locks.h"
#include "fuzz_check.h"
#include "provisioning/dialog_records.h"
#include "provisioning/dialog_xml.h"
#include "xml_well_formed.h"

namespace {

int ext1 = 0, ext2 = 0, orbit = 0;

int account(int domain, const str& type, const char* name) {
  int u = users.new_row(false);
  users.set(u, col_type, type, false, false);
  users.set(u, col_domain, str(domain, 1), false, false);
  if (type == t_extensions)
    users.set(u, col_id, str(extensions.new_row(false), 1), false, false);
  int a = user_alias.new_row(false);
  user_alias.set(a, col_user, str(u, 1), false, false);
  user_alias.set(a, col_domain, str(domain, 1), false, false);
  user_alias.set(a, col_name, str(name), false, false);
  users.set(u, col_alias, str(a, 1), false, false);
  return u;
}

bool setup() {
  char tmpl[] = "/tmp/deravud_dialog_xml_fuzz_XXXXXX";
  if (!mkdtemp(tmpl) || chdir(tmpl) != 0) return false;
  settings_assign_defaults();
  config_tables_setup();
  int d = domains.new_row(false);
  domains.set(d, col_name, str("pbx.example"), false, false);
  int da = domain_alias.new_row(false);
  domain_alias.set(da, col_domain, str(d, 1), false, false);
  domain_alias.set(da, col_name, str("pbx.example"), false, false);
  ext1 = account(d, t_extensions, "201");
  ext2 = account(d, t_extensions, "202");
  orbit = account(d, str("orbits"), "700");
  ctrl_run_mutex.lock();
  return true;
}

const str* const states[] = {&c_alerting, &c_connected, &c_onhold,
                             &c_holding,  &c_park,      &c_idle};

void check(int who) {
  dialog_list list;
  account_dialog_records(list, who);
  str text;
  for (const dialog_record& r : list) text += dialog_record_xml(r);
  str doc = dialog_info_document(7, user_sip_uri(who, 0), text);
  fuzz_check(xml_well_formed(fuzz_text(doc)), "the document is well-formed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = setup();
  fuzz_check(ready, "set-up");
  if (size == 0) return 0;
  const str& state = *states[data[0] % 6];
  str rest(data + 1, int(size - 1));
  str part[3];
  for (int i = 0, p = 0; i < 3; i++) {
    int end = p;
    while (end < rest.length() && rest[end] != 0) end++;
    part[i] = rest.substr(p, end - p);
    p = end + 1 > rest.length() ? rest.length() : end + 1;
  }
  calls.clear();
  int primary = calls.new_row(false);
  calls.set(primary, col_id, part[2], false, false);
  calls.set(primary, col_from, part[0], false, false);
  calls.set(primary, col_to, part[1], false, false);
  calls.set(primary, col_state, state, false, false);
  calls.set(primary, col_extension, str(ext1, 1), false, false);
  calls.set(primary, col_ivr_user, str(data[0] & 0x40 ? orbit : ext1, 1), false,
            false);
  int leg = calls.new_row(false);
  calls.set(leg, col_id, part[2] + "-b", false, false);
  calls.set(leg, col_reference, part[2], false, false);
  calls.set(leg, col_from, part[0], false, false);
  calls.set(leg, col_to, part[1], false, false);
  calls.set(leg, col_extension, str(ext2, 1), false, false);
  check(ext1);
  check(ext2);
  check(orbit);
  return 0;
}
