// Call pickup: the ringing call of another account, named or found in the
// picker's pickup scope, is handed to call control to be joined.
#include "features/pickup.h"

#include "callcontrol/calls.h"
#include "callcontrol/registrar.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "features/service_rules.h"
#include "foundation/clock.h"
#include "foundation/constants.h"
#include "foundation/log.h"

namespace {

const str queue_ringing("ringing");
const str queue_next("next");
const str queue_waiting("waiting");

void note(int level, const str& text) {
  if (log_enabled(log_app, level)) log_write(log_app, level, text, str::null);
}

// The queue call of the rows to pick first: one whose agent rings, else
// one being offered next, else the caller waiting longest (earliest start
// to the millisecond, the lower row on a tie).
int queue_call(const row_set& rows, int excluded) {
  for (const str* state : {&queue_ringing, &queue_next})
    for (int row : rows)
      if (row != excluded && calls.get(row, col_ivr_state) == *state)
        return row;
  int oldest = 0;
  uint64_t oldest_start = 0;
  for (int row : rows) {
    if (row == excluded || calls.get(row, col_ivr_state) != queue_waiting)
      continue;
    uint64_t start = time_ms_from_text(calls.get(row, col_start)).value;
    if (!oldest || start < oldest_start) {
      oldest = row;
      oldest_start = start;
    }
  }
  return oldest;
}

bool attendant_ringing(int row) {
  return calls.get(row, col_type) == c_type_attendant &&
         service_rules.attendant_state_is_ringing(
             calls.get(row, col_ivr_state));
}

// A ringing call of the extension: a leg of its that rings for an
// attendant call (the extension's own calls have no primary to pick).
int extension_call(int target, int excluded) {
  row_set legs =
      calls.select(col_extension, str(target, 1), table::all, 0, false);
  for (int leg : legs) {
    int primary = call_find_primary(leg);
    if (primary && primary != leg && primary != excluded &&
        attendant_ringing(primary))
      return primary;
  }
  return 0;
}

}  // namespace

int directed_pickup(int account, int call_row, const str& target_name) {
  int target = find_account(user_domain(account), target_name, false);
  if (!may_watch(target, account)) {
    str alias = user_alias_name(account);
    note(7, str::format("User %s has not permission to pick up a call from %s",
                        &alias, &target_name));
    return 0;
  }
  str type = users.get(target, col_type);
  if (type == t_extensions) return extension_call(target, call_row);
  row_set rows =
      calls.select(col_ivr_user, str(target, 1), table::all, 0, false);
  if (type == t_hunts) {
    for (int row : rows)
      if (row != call_row && calls.get(row, col_ivr_state) != c_connected)
        return row;
    return 0;
  }
  if (type == t_acds) return queue_call(rows, call_row);
  if (type == t_ivrnodes) {
    for (int row : rows)
      if (row != call_row) return row;
    return 0;
  }
  note(7, str::format("Cannot perform directed pick up for account %s with "
                      "type %s",
                      &target_name, &type));
  return 0;
}

int undirected_pickup(int account, int call_row) {
  str pickups = get_extension_setting(account, col_pickups);
  if (!pickups.word(0, str::lws).empty()) {
    for (int i = 0;; ++i) {
      str word = pickups.word(i, str::lws);
      if (word.empty()) break;
      int found = directed_pickup(account, call_row, word);
      if (found) return found;
    }
    note(7, str("Undirected call pickup failed"));
    return 0;
  }
  row_set rows = calls.select(col_domain, str(user_domain(account), 1),
                              table::all, 0, false);
  for (int row : rows)
    if (row != call_row && calls.get(row, col_type) == c_type_hunt &&
        calls.get(row, col_ivr_state) != c_connected)
      return row;
  for (int row : rows)
    if (row != call_row && attendant_ringing(row)) return row;
  row_set queued;
  for (int row : rows)
    if (calls.get(row, col_type) == c_type_acd) queued.insert(row);
  int found = queue_call(queued, call_row);
  if (!found) note(7, str("Undirected call pickup failed"));
  return found;
}
