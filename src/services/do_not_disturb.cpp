/*
 * Decides whether an account turns a caller away, and clears the callbacks two accounts hold for
 * each other in both directions.
 */
#include "services/do_not_disturb.h"

#include "callcontrol/permission_lists.h"
#include "config/name_lookups.h"
#include "config/schema.h"

bool account_is_dnd(int account, int other) {
  if (get_extension_setting(account, col_dnd) != str::t) return false;
  if (other && account_in_list(account, other, col_disturb)) return false;
  return true;
}

void delete_auto_callbacks_between(int a, int b) {
  if (!a || !b) return;
  // The columns hold decimal text, so the numbers are converted.
  autocallback.delete_rows2(col_tuser, str(a, 1), col_fuser, str(b, 1));
  autocallback.delete_rows2(col_tuser, str(b, 1), col_fuser, str(a, 1));
}
