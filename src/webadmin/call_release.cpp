#include "webadmin/call_release.h"

#include "callcontrol/call_ending.h"
#include "callcontrol/call_statistics.h"
#include "config/schema.h"
#include "features/acd.h"
#include "foundation/constants.h"

void release_call_from_account(int row) {
  if (row == 0 || !calls.row_exists(row)) return;
  if (calls.get(row, col_type) == c_type_acd) {
    acd queue(calls.get(row, col_id));
    queue.on_hangup();
  }
  if (!calls.row_exists(row)) return;
  call_set_stat_state(row, str());
  hangup_call_tree(row);
}
