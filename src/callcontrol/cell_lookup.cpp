#include "callcontrol/cell_lookup.h"

#include "config/account_lookups.h"
#include "config/schema.h"

namespace {

const int short_cell_digits = 7;

// The account of the first extensions row among rows that lies in the
// domain; 0 when none.
int account_in_domain(const row_set& rows, int domain) {
  for (int e : rows) {
    int account = users.find2(col_id, str(e, 1), col_type, t_extensions);
    if (account && user_domain(account) == domain) return account;
  }
  return 0;
}

int lookup_cell(int domain, const str& number) {
  if (number.empty()) return 0;
  return account_in_domain(
      extensions.select(col_cell, number, table::all, 0, false), domain);
}

}  // namespace

int find_extension_by_cell(int domain, const str& number) {
  int account = lookup_cell(domain, number);
  if (account || domains.get(domain, col_seven_digits) != str::t)
    return account;
  return lookup_cell(domain, number.right(short_cell_digits));
}
