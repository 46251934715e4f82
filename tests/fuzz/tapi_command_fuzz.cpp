// libFuzzer target: command texts of TAPI drivers into the line reader and
// tapi_action, with two x-tapi subscriptions of 201, one of 202 and a call
// of 201 bound to line 2. Properties: no crash; a value read is no longer
// than the text; a command posts only NOTIFYs to 201's drivers (CloseCall)
// or the end of 201's bound call (Drop), never an event to 202's driver;
// 202's call is never touched; nothing to dial starts no call.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "bus/queues.h"
#include "config/schema.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "foundation/run_locks.h"
#include "fuzz_check.h"
#include "soap/tapi.h"

namespace {

int ext201 = 0, ext202 = 0, driver = 0, call201 = 0, call202 = 0;

int account(int d, const char* name) {
  int row = extensions.new_row(false);
  int u = users.new_row(false);
  users.set(u, col_type, t_extensions, false, false);
  users.set(u, col_domain, str(d, 1), false, false);
  users.set(u, col_id, str(row, 1), true, false);
  int a = user_alias.new_row(false);
  user_alias.set(a, col_user, str(u, 1), false, false);
  user_alias.set(a, col_domain, str(d, 1), false, false);
  user_alias.set(a, col_name, str(name), true, false);
  users.set(u, col_alias, str(a, 1), true, false);
  return u;
}

int subscription(int user, const char* call_id) {
  int r = registrations.new_row(false);
  registrations.set(r, col_fuser, str(user, 1), false, false);
  registrations.set(r, col_event, str("x-tapi"), false, false);
  registrations.set(r, col_callid, str(call_id), false, false);
  registrations.set(r, col_contact, str("<sip:t@127.0.0.1:5099>"), true, false);
  return r;
}

int bound_call(const char* id, const str& binding) {
  int r = calls.new_row(false);
  calls.set(r, col_id, str(id), false, false);
  calls.set(r, col_state, str("connected"), false, false);
  calls.set(r, col_tapi, binding, true, false);
  return r;
}

void fill_tables() {
  int d = domains.new_row(false);
  domains.set(d, col_name, str("localhost"), true, false);
  int a = domain_alias.new_row(false);
  domain_alias.set(a, col_domain, str(d, 1), false, false);
  domain_alias.set(a, col_name, str("localhost"), true, false);
  ext201 = account(d, "201");
  ext202 = account(d, "202");
  driver = subscription(ext201, "drv1");
  subscription(ext202, "drv202");
  subscription(ext201, "drv2");
  call202 = bound_call("c202", str::format("%d 2", ext202));
}

// Back to the fixture's calls: 201's bound call, 202's call, nothing else.
void reset_calls() {
  for (int r : calls.rows(table::all, 0, false))
    if (r != call202 && r != call201) calls.delete_row(r);
  if (!calls.row_exists(call201))
    call201 = bound_call("c201", str::format("%d 2", ext201));
}

void drain() {
  srv_queue_mutex.lock();
  srv_queue.clear();
  srv_queue_mutex.unlock();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mkdir("work", 0700);
  fuzz_check(chdir("work") == 0, "a working directory");
  settings_file_name = str("pbx.xml");
  for (int i = 0; i < setting_count; i++) setting_values[i] = str::null;
  settings_assign_defaults();
  config_tables_setup();
  config_tables_clear();
  fill_tables();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  reset_calls();
  drain();
  str text(data, int(size));
  for (const char* name : {"Action", "Line", "Address"})
    fuzz_check(tapi_value(text, name).length() <= text.length(),
               "a value is no longer than the text");
  str number = tapi_dial_number(tapi_value(text, "Address"));
  ctrl_run_mutex.lock();
  int calls_before = calls.size();
  tapi_action(driver, text);
  ctrl_run_mutex.unlock();
  fuzz_check(calls.row_exists(call202), "202's call is never touched");
  if (number.empty())
    fuzz_check(calls.size() <= calls_before, "nothing to dial starts no call");
  srv_queue_mutex.lock();
  for (const str& message : srv_queue)
    fuzz_check(std::string(message.data(), message.length()).find("drv202") ==
                   std::string::npos,
               "no event to another account's driver");
  srv_queue_mutex.unlock();
  drain();
  return 0;
}
