#include "provisioning/active_calls.h"

#include <climits>

#include "callcontrol/call_ending.h"
#include "callcontrol/calls.h"
#include "callcontrol/extension_settings.h"
#include "config/name_lookups.h"
#include "config/schema.h"

namespace {

// The default of extension_became_idle: nothing.
void nothing_when_idle(int) {}

}  // namespace

void (*extension_became_idle)(int account) = nothing_when_idle;

int count_active_extension_calls(int account) {
  int n = 0;
  for (int leg :
       calls.select(col_extension, str(account, 1), INT_MAX, 0, false)) {
    int primary = call_find_primary(leg);
    if (is_active_call_state(calls.get(primary ? primary : leg, col_state)))
      n++;
  }
  return n;
}

void refresh_active_calls(int account) {
  if (!account || !is_extension_account(account)) return;
  int count = count_active_extension_calls(account);
  int previous = get_extension_setting(account, col_active_calls).to_int();
  if (count == 0 && previous != 0 && count_extension_calls(account) == 0)
    extension_became_idle(account);
  str value(count, 1);
  if (get_extension_setting(account, col_active_calls) != value)
    set_extension_setting(account, col_active_calls, value);
}
