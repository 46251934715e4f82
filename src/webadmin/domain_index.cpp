#include "webadmin/domain_index.h"

#include <algorithm>

#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/str.h"

std::map<int, std::vector<int>> domain_account_index;

namespace {
int deferred = 0;
}  // namespace

void defer_domain_indexes() { ++deferred; }
void resume_domain_indexes() {
  if (deferred > 0) --deferred;
}

void rebuild_domain_index(int domain) {
  if (deferred) return;
  std::map<str, int> by_name;
  for (int alias :
       user_alias.select(col_domain, str(domain, 1), table::all, 0, false))
    by_name[user_alias.get(alias, col_name)] = alias;
  std::vector<int> rows;
  rows.reserve(by_name.size());
  for (const auto& entry : by_name) rows.push_back(entry.second);
  if (rows.empty())
    domain_account_index.erase(domain);
  else
    domain_account_index[domain] = std::move(rows);
}

void rebuild_domain_indexes() {
  domain_account_index.clear();
  for (int d : domains.rows(table::all, 0, false)) {
    rebuild_domain_index(d);
    resolve_button_extensions(d);
  }
}

void resolve_button_extensions(int domain) {
  if (deferred) return;
  str d(domain, 1);
  for (int profile : button_lists.select(col_domain, d, table::all, 0, false)) {
    for (int button :
         buttons.select(col_profile, str(profile, 1), table::all, 0, false)) {
      int account =
          find_account(domain, buttons.get(button, col_parameter), false);
      buttons.set(button, col_user, str(account, 1), true, true);
    }
  }
}

const std::vector<int>& domain_account_rows(int domain) {
  static const std::vector<int> none;
  auto it = domain_account_index.find(domain);
  return it == domain_account_index.end() ? none : it->second;
}

int domain_account_count(int domain) {
  return static_cast<int>(domain_account_rows(domain).size());
}

int domain_account_position(int domain, int alias) {
  const std::vector<int>& rows = domain_account_rows(domain);
  str name = user_alias.get(alias, col_name);
  auto it = std::lower_bound(
      rows.begin(), rows.end(), name,
      [](int row, const str& n) { return user_alias.get(row, col_name) < n; });
  if (it == rows.end() || *it != alias) return -1;
  return static_cast<int>(it - rows.begin());
}
