/*
 * Reads the old account before overwriting it and writes both columns before any phone notice, so
 * that the previous account can still be told afterwards.
 */
#include "callcontrol/call_service.h"

#include "callcontrol/phone_entries.h"
#include "config/schema.h"

void set_call_extension(int call_row, int account, const str& type) {
  int previous = calls.get(call_row, col_ivr_user).to_int();
  calls.set(call_row, col_ivr_user, account ? str(account, 1) : str(), false,
            false);
  calls.set(call_row, col_type, type, false, false);
  if (account == previous) return;
  if (previous) phone_notices.notify_dialog_state(previous, 0);
  if (account) phone_notices.notify_dialog_state(account, 0);
}
