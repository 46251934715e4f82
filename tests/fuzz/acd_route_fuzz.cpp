// libFuzzer target: the routing server's answer to a queue. The input is
// the body of a 200 reply handed to acd_route_reply for queue 300, over two
// waiting callers of that queue, one of queue 301 and one attendant call.
// Properties: no crash; only the calls of queue 300 ever leave it, the
// others keep their rows, types and services.
#include <string>

#include "callcontrol/record_entries.h"
#include "config/schema.h"
#include "config/settings.h"
#include "features/acd_status.h"
#include "features/entries.h"
#include "foundation/constants.h"
#include "foundation/host_reboot.h"
#include "foundation/run_locks.h"
#include "fuzz_check.h"

namespace {

int domain = 0, queue = 0, other_queue = 0;

int add_account(const str& type, const char* name, int id) {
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

void caller(const char* id, int account, const str& type) {
  int r = calls.new_row(false);
  calls.set(r, col_id, str(id), false, false);
  calls.set(r, col_type, type, false, false);
  calls.set(r, col_ivr_user, str(account, 1), false, false);
  calls.set(r, col_ivr_state, str("waiting"), false, false);
  calls.set(r, col_domain, str(domain, 1), false, false);
  calls.set(r, col_from, str("<sip:204@d1.example>;tag=1"), false, false);
  calls.set(r, col_to, str("<sip:300@d1.example>"), false, false);
}

void no_reboot() {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (int i = 0; i < setting_count; ++i) setting_values[i] = str::null;
  settings_assign_defaults();
  config_tables_setup();
  host_reboot = no_reboot;
  fill_feature_entries();
  domain = domains.new_row(false);
  domains.set(domain, col_name, str("d1.example"), false, false);
  int e = extensions.new_row(false);
  add_account(t_extensions, "205", e);
  queue = add_account(t_acds, "300", acds.new_row(false));
  other_queue = add_account(t_acds, "301", acds.new_row(false));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ctrl_run_mutex.lock();
  calls.clear();
  caller("a", queue, c_type_acd);
  caller("b", queue, c_type_acd);
  caller("other", other_queue, c_type_acd);
  caller("att", queue, c_type_attendant);
  str body(data, static_cast<int>(size));
  acd_route_reply(str(queue, 1), str("127.0.0.1:80"), str("/"), 200, body,
                  str("text/xml"));
  int r = calls.find(col_id, str("other"));
  fuzz_check(r && calls.get(r, col_type) == c_type_acd &&
                 calls.get(r, col_ivr_user) == str(other_queue, 1),
             "another queue's call stays");
  r = calls.find(col_id, str("att"));
  fuzz_check(r && calls.get(r, col_type) == c_type_attendant,
             "an attendant call stays");
  ctrl_run_mutex.unlock();
  return 0;
}
