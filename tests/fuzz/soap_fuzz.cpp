// libFuzzer target: SOAP bodies into the endpoint, with two domains, their
// accounts, a trunk and a dial plan. Properties: no crash; the status is
// one the endpoint gives; every table loads again from its row files with
// the same rows; and unless the body writes raw rows (DBSet), every
// account's names and its own row still exist.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <string>

#include "config/schema.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "fuzz_check.h"
#include "soap/soap_http.h"

namespace {

void add_account(int d, const str& type, table& own, const char* name) {
  int row = own.new_row(true);
  int u = users.new_row(false);
  users.set(u, col_type, type, false, false);
  users.set(u, col_domain, str(d, 1), false, false);
  users.set(u, col_id, str(row, 1), true, false);
  int a = user_alias.new_row(false);
  user_alias.set(a, col_user, str(u, 1), false, false);
  user_alias.set(a, col_domain, str(d, 1), false, false);
  user_alias.set(a, col_name, str(name), true, false);
  users.set(u, col_alias, str(a, 1), true, false);
}

void fill_tables() {
  for (const char* name : {"localhost", "d2.example"}) {
    int d = domains.new_row(false);
    domains.set(d, col_name, str(name), true, false);
    int a = domain_alias.new_row(false);
    domain_alias.set(a, col_domain, str(d, 1), false, false);
    domain_alias.set(a, col_name, str(name), true, false);
    add_account(d, t_extensions, extensions, "201");
    add_account(d, t_hoots, hoots, "300");
    int t = trunks.new_row(false);
    trunks.set(t, col_name, str("T"), false, false);
    trunks.set(t, col_domain, str(d, 1), true, false);
    int p = dial_plan.new_row(false);
    dial_plan.set(p, col_domain, str(d, 1), false, false);
    dial_plan.set(p, col_name, str("P"), true, false);
  }
}

int total_rows() {
  return domains.size() + domain_alias.size() + users.size() +
         user_alias.size() + extensions.size() + hoots.size() + trunks.size() +
         dial_plan.size() + dial_plan_entry.size();
}

bool accounts_consistent() {
  for (int a : user_alias.rows(table::all, 0, false))
    if (!users.row_exists(user_alias.get(a, col_user).to_int())) return false;
  for (int u : users.rows(table::all, 0, false)) {
    str type = users.get(u, col_type);
    int id = users.get(u, col_id).to_int();
    if (type == t_extensions && !extensions.row_exists(id)) return false;
    if (type == t_hoots && !hoots.row_exists(id)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mkdir("work", 0700);
  fuzz_check(chdir("work") == 0, "a working directory");
  settings_file_name = str("pbx.xml");
  for (int i = 0; i < setting_count; i++) setting_values[i] = str::null;
  settings_assign_defaults();
  config_tables_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  config_tables_clear();
  fill_tables();
  str body(data, int(size));
  int status = 200;
  str reason, response;
  ctrl_run_mutex.lock();
  soap_http_request(body, status, reason, response, nullptr);
  ctrl_run_mutex.unlock();
  fuzz_check(status == 200 || status == 400 || status == 500 || status == 501,
             "a status the endpoint gives");
  int rows = total_rows();
  config_tables_setup();
  fuzz_check(total_rows() == rows, "every table loads again from its files");
  std::string text(reinterpret_cast<const char*>(data), size);
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (text.find("dbset") == std::string::npos)
    fuzz_check(accounts_consistent(), "accounts keep their names and rows");
  return 0;
}
