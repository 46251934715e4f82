#include "callcontrol/co_lines.h"

#include "callcontrol/phone_entries.h"
#include "config/schema.h"

namespace {

// Refreshes the lamps of the line's account: the users row of type
// "colines" whose id is the colines row.
void refresh_line_account(int line) {
  int account = users.find2(col_type, t_colines, col_id, str(line, 1));
  if (account) phone_notices.notify_dialog_state(account, 0);
}

}  // namespace

void co_line_seize(int line, int call_row) {
  if (!colines.row_exists(line)) return;
  colines.set(line, col_user, str::null, false, false);
  colines.set(line, col_ts, str::null, false, false);
  colines.set(line, col_call, str(call_row, 1), false, false);
  refresh_line_account(line);
}

void release_co_line(int call_row) {
  if (call_row <= 0) return;
  int line = colines.find(col_call, str(call_row, 1));
  if (!line) return;
  colines.set(line, col_call, str::null, false, false);
  refresh_line_account(line);
}
