/*
 * Empties a CO line's user and ts if its row exists; its account is notified even when that row is
 * gone.
 */
#include "callcontrol/shared_lines.h"

#include "callcontrol/phone_entries.h"
#include "config/schema.h"
#include "foundation/str.h"

void release_line(int line) {
  if (colines.row_exists(line)) {
    colines.set(line, col_user, str(), false, false);
    colines.set(line, col_ts, str(), false, false);
  }
  int account = users.find2(col_id, str(line, 1), col_type, t_colines);
  if (account) phone_notices.notify_dialog_state(account, 0);
}
