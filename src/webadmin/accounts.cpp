#include "webadmin/accounts.h"

#include <utility>

#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "webadmin/domain_index.h"
#include "webadmin/trunks.h"

namespace {

void log_refusal(const char* format, const str& arg) {
  if (log_enabled(0, 5)) log_write(0, 5, str::format(format, &arg), str::null);
}

// True when the limit column of the domain is a number and count has reached
// it, both taken as unsigned (a negative limit never refuses).
bool limit_reached(int domain, const str& column, int count) {
  str limit = domains.get(domain, column);
  if (!limit.is_number()) return false;
  return static_cast<unsigned>(count) >= static_cast<unsigned>(limit.to_int());
}

}  // namespace

int create_account(http_session& session, const std::vector<str>& names,
                   const str& type) {
  int u = session.variable_int(c_id);
  int e = session.variable_int(c_domain);
  str domain_text(e, 1);

  if (e != 0) {
    str domain_name = domains.get(e, col_name);
    if (limit_reached(e, col_max_accounts,
                      users.count(col_domain, domain_text))) {
      log_refusal("Create User: Domain %s does not permit more accounts",
                  domain_name);
      session.variable(str("no_more_accounts")) = str::t;
      return 0;
    }
    if (type == t_extensions &&
        limit_reached(
            e, col_max_extensions,
            users.count2(col_domain, domain_text, col_type, t_extensions))) {
      log_refusal("Create User: Domain %s does not permit more extensions",
                  domain_name);
      session.variable(str("no_more_accounts")) = str::t;
      return 0;
    }
  }

  std::vector<std::pair<str, str>> list;  // (alias name, text as given)
  for (const str& text : names) {
    str name = clean_phone_number(e, text);
    if (!name.empty()) list.emplace_back(name, text);
  }
  if (list.empty()) {
    if (log_enabled(0, 5))
      log_write(0, 5, str("No username provided"), str::null);
    return 0;
  }

  for (const auto& [name, text] : list) {
    if (!valid_account_name(name))
      log_refusal("Create User: Invalid username %s", text);
    bool global = name[0] == '+';
    int holder =
        global ? find_account_global(name) : find_account(e, name, false);
    if (holder != 0 && holder != u) {
      log_refusal("Create User: The name %s is already in use", text);
      session.variable(str("user_exists")) = str::t;
      return 0;
    }
    if (global && session.level != 0 && holder != u) {
      log_refusal("No permission to setup %s", text);
      session.variable(str("user_exists")) = str::t;
      return 0;
    }
  }

  if (u != 0)
    user_alias.delete_rows(col_user, str(u, 1));
  else
    u = users.new_row(false);
  str user_text(u, 1);

  bool first = true;
  for (const auto& [name, text] : list) {
    int r = user_alias.new_row(false);
    if (first) {
      if (!type.empty()) users.set(u, col_type, type, false, false);
      users.set(u, col_alias, str(r, 1), false, false);
      users.set(u, col_domain, domain_text, true, true);
      first = false;
    }
    user_alias.set(r, col_user, user_text, false, false);
    user_alias.set(r, col_domain, domain_text, false, false);
    user_alias.set(r, col_name, name, false, false);
    user_alias.set(r, col_display, text, true, true);
  }

  rebuild_domain_index(e);
  resolve_button_extensions(e);
  for (int trunk : trunks.select(col_domain, domain_text, table::all, 0, false))
    setup_trunk(trunk);

  session.variable(str("user_created")) = str::t;
  session.variable(str("user_primary")) = list.front().second;
  return u;
}

void delete_registration(int row) {
  regidx.delete_rows(col_reg, str(row, 1));
  registrations.delete_row(row);
}

void delete_registrations(const str& column, const str& value) {
  for (int row : registrations.select(column, value, table::all, 0, false))
    delete_registration(row);
}
