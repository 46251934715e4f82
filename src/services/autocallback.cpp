// Starting the automatic callbacks that callers booked on a busy or
// unanswered extension.
#include "callcontrol/extension_settings.h"
#include "callcontrol/registration_queries.h"
#include "callcontrol/trunk_numbers.h"
#include "config/account_lookups.h"
#include "config/schema.h"
#include "services/caller.h"
#include "services/do_not_disturb.h"
#include "sip/uri.h"

namespace {
constexpr int camp_wait_seconds = 30;
}

// Starts at most one booking per run. A booking on this account (tuser) comes first and needs the
// waiting side (fuser) free of calls; if there is none, or that side is still busy, the account's
// own booking as the waiting side is tried.
void check_auto_callback(int account) {
  if (!account) return;
  str self(account, 1);
  int row = autocallback.find(col_tuser, self);
  if (row &&
      count_extension_calls(autocallback.get(row, col_fuser).to_int()) == 0) {
    start_auto_callback(row);
    return;
  }
  row = autocallback.find(col_fuser, self);
  if (!row) return;
  if (autocallback.get(row, col_active) == str::t) return;
  if (count_extension_calls(autocallback.get(row, col_tuser).to_int()) != 0)
    return;
  start_auto_callback(row);
}

void start_auto_callback(int row) {
  int waiting = autocallback.get(row, col_fuser).to_int();
  int called = autocallback.get(row, col_tuser).to_int();
  str to = user_name_addr(called, str());
  if (waiting) {
    // These returns come before any deletion, so the booking stays for a later check.
    if (account_is_dnd(waiting, called)) return;
    if (user_registrations(cfr_target(waiting), str()).empty()) return;
    // Removed before the call is placed, so a booking gets one attempt, whether or not the phone
    // answers.
    autocallback.delete_row(row);
    delete_auto_callbacks_between(waiting, called);
    caller c = caller::create(called, user_name_addr(waiting, str()), to);
    c.start_camp(user_alias_name(waiting), true, camp_wait_seconds);
    return;
  }
  // Without a waiting account the booked number itself is rung, on behalf of the called account.
  str number = autocallback.get(row, col_number);
  str from = str("<") + make_sip_uri(number, user_domain(called)).to_string() +
             str(">");
  autocallback.delete_row(row);
  caller c = caller::create(called, from, to);
  c.start_camp(number, true, camp_wait_seconds);
}
