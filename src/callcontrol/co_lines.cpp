/*
 * Keeps track of which trunk line is free, seized by a user or bound to a call, all in the colines
 * rows. A seizure (user and ts) is a reservation that runs out; co_line_seize turns it into a
 * binding to a calls row, which lasts until release_co_line. co_line_allocate only chooses a line
 * and writes no binding, so the caller must still seize it. Old seizures are dropped both by the
 * sweep and while a line is being chosen.
 */
#include "callcontrol/co_lines.h"

#include "callcontrol/phone_entries.h"
#include "callcontrol/shared_lines.h"
#include "callcontrol/voicemail_entries.h"
#include "config/account_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/clock.h"
#include "foundation/text_util.h"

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
  // With user empty the line is no longer a seizure, so co_lines_expire_all passes over it for as
  // long as the call lasts.
  colines.set(line, col_user, str::null, false, false);
  colines.set(line, col_ts, str::null, false, false);
  colines.set(line, col_call, str(call_row, 1), false, false);
  refresh_line_account(line);
}

void release_co_line(int call_row) {
  // Row 0 means no call; without this test it would match a line whose call column holds "0",
  // which line_busy treats as free.
  if (call_row <= 0) return;
  int line = colines.find(col_call, str(call_row, 1));
  if (!line) return;
  colines.set(line, col_call, str::null, false, false);
  refresh_line_account(line);
}

namespace {

constexpr int email_fold_width = 72;
constexpr int64_t half_second_ns = 500000000;
constexpr int64_t second_ns = 1000000000;

bool line_busy(int line) {
  str call = colines.get(line, col_call);
  return !call.empty() && call.to_int() != 0;
}

// A seizure younger than seize_timeout.
bool seized_recently(int line) {
  // Not a pure test: a seizure found too old is released here, so the line counts as free at once.
  return !colines.get(line, col_user).empty() && !co_line_expire(line);
}

void mail_all_busy(int trunk) {
  if (trunks.get(trunk, col_send_email) != str::t) return;
  str list, subscribe;
  co_lines_of_trunk(trunk, list, subscribe);
  str name = trunks.get(trunk, col_name);
  voicemail_calls.send_system_email(
      setting_email_coline_allocation,
      str::format("CO-line allocation failed on trunk %s", &name),
      wrap_text(str::format("All lines %s are busy. This is a notification "
                            "email. Do not reply.",
                            &list),
                email_fold_width));
}

}  // namespace

bool co_line_expire(int line) {
  rtimestamp stamp = rtimestamp::from_hex(colines.get(line, col_ts));
  rtimestamp now = rtimestamp::now();
  bool expired = stamp > now;
  if (!expired) {
    // Rounds to whole seconds: with a timeout of 30, an age of 30.4 s gives 30 and stays, 30.5 s
    // gives 31 and expires.
    int64_t age = ((now - stamp).value + half_second_ns) / second_ns;
    expired = get_setting(setting_seize_timeout).to_int() < age;
  }
  if (!expired) return false;
  release_line(line);
  return true;
}

void co_lines_expire_all() {
  // The user test matters: an unseized line has an empty ts, which reads as time 0 and would look
  // expired.
  for (int line : colines.rows(table::all, 0, false))
    if (!colines.get(line, col_user).empty()) co_line_expire(line);
}

bool co_line_allocate(int trunk, const str& excluded_type, int& line,
                      int seizing_account) {
  line = 0;
  row_set lines =
      colines.select(col_trunk, str(trunk, 1), table::all, 0, false);
  if (lines.empty()) return true;
  if (seizing_account) {
    for (int l : lines) {
      if (colines.get(l, col_user).to_int() != seizing_account) continue;
      // The busy test comes first so that a line in a call is not released. An expired seizure of
      // this account is released here, and the second loop may then pick the line as a free one.
      // The excluded type plays no part in this loop.
      if (line_busy(l) || co_line_expire(l)) continue;
      line = l;
      return true;
    }
  }
  for (int l : lines) {
    if (line_busy(l) || seized_recently(l)) continue;
    if (colines.get(l, col_type) == excluded_type) continue;
    line = l;
    return true;
  }
  mail_all_busy(trunk);
  return false;
}

void co_lines_of_trunk(int trunk, str& list, str& subscribe) {
  list.clear();
  subscribe.clear();
  for (int l : colines.select(col_trunk, str(trunk, 1), table::all, 0, false)) {
    int account = users.find2(col_type, t_colines, col_id, str(l, 1));
    if (!account) continue;
    if (subscribe.empty()) subscribe = users.get(account, col_dialog_subscribe);
    if (!list.empty()) list += " ";
    list += user_alias_name(account);
    str type = colines.get(l, col_type);
    if (!type.empty()) list += ":" + type;
  }
}

void co_lines_clear_calls() {
  for (int l : colines.rows(table::all, 0, false)) {
    if (colines.get(l, col_call).empty()) continue;
    colines.set(l, col_call, str::null, true, false);
  }
}
