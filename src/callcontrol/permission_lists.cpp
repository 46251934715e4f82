#include "callcontrol/permission_lists.h"

#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "foundation/wildcard.h"

bool account_in_list(int account, int other, const str& column) {
  str list = get_extension_setting(account, column);
  if (list == str("*")) return true;
  str name = user_alias_name(other);
  const str blanks(" \t");
  for (int i = 0;; i++) {
    str w = list.word(i, blanks);
    if (w.empty()) return false;
    if (w == str("*") || wildcard_match(name, w)) return true;
  }
}
