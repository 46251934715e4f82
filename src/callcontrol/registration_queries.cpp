#include "callcontrol/registration_queries.h"

#include "bus/password_messages.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"

namespace {

str number_text(int n) { return str(n, 1); }

int64_t seconds_left(const str& date, rtimestamp now) {
  return rtimestamp::seconds_between(rtimestamp::from_hex(date), now);
}

}  // namespace

int cfr_target(int account) {
  if (!is_extension_account(account)) return account;
  str cfr = get_extension_setting(account, col_cfr);
  if (cfr.empty()) return account;
  int target = find_account(user_domain(account), cfr, false);
  return target ? target : account;
}

int extension_by_cfr(int domain, const str& name) {
  str d = number_text(domain);
  for (int ext : extensions.select(col_cfr, name, table::all, 0, false)) {
    for (int u : users.select2(col_id, number_text(ext), col_type, t_extensions,
                               table::all, 0, false))
      if (users.get(u, col_domain) == d) return u;
  }
  return 0;
}

void delete_registration(int row) {
  regidx.delete_rows(col_reg, str(row, 1));
  registrations.delete_row(row);
}

void delete_registrations(const str& column, const str& value) {
  for (int row : registrations.select(column, value, table::all, 0, false))
    delete_registration(row);
}

bool registration_is_valid(int row, rtimestamp now) {
  str date = registrations.get(row, col_date);
  if (date.empty()) return true;
  if (seconds_left(date, now) < 0) {
    delete_registration(row);
    return false;
  }
  return true;
}

std::set<int> user_registrations(int account, const str& event) {
  rtimestamp now = rtimestamp::now();
  std::set<int> found;
  str a = number_text(account);
  for (int row : registrations.select2(col_tuser, a, col_event, event,
                                       table::all, 0, false))
    if (registration_is_valid(row, now)) found.insert(row);
  for (int idx :
       regidx.select2(col_user, a, col_event, event, table::all, 0, false)) {
    int row = regidx.get(idx, col_reg).to_int();
    if (row && registrations.row_exists(row) && registration_is_valid(row, now))
      found.insert(row);
  }
  return found;
}

void remove_user_registrations(int account) {
  delete_registrations(col_tuser, number_text(account));
}

void for_each_valid_registration(int account) {
  str password = get_extension_setting(account, col_password);
  rtimestamp now = rtimestamp::now();
  for (int row : registrations.select(col_tuser, number_text(account),
                                      table::all, 0, false))
    if (registration_is_valid(row, now))
      send_set_password(registrations.get(row, col_callid), password);
}
