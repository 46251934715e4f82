// The intercom call: rings an account of the attendant's domain directly,
// with the ring tone that lets a single phone answer by itself.
#include <set>

#include "bus/dialog_timer_messages.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/calls.h"
#include "callcontrol/extension_settings.h"
#include "callcontrol/registration_queries.h"
#include "callcontrol/ring_extension.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "provisioning/ringtones.h"
#include "services/attendant.h"
#include "services/attendant_state_names.h"
#include "services/do_not_disturb.h"

// Each failed check ends in its own state or handler and returns, so no phone rings unless the
// target exists, has a free line, admits the caller and has a registered phone.
void attendant::call_account(const str& dialled) {
  // Legs and timers of an earlier attempt go first; otherwise their events could reach the new
  // one.
  hangup_referencing_calls(call_id);
  send_clear_dialog_timeout(call_id);

  digits = dialled;
  forward_to = str::null;
  record_file = str::null;
  choices = str::null;
  name_digits = str::null;
  failover_index = 0;

  target = find_account(domain, dialled, false);
  if (!target) {
    set_state(aa_state_not_existing);
    return;
  }
  if (!extension_has_free_line(target, true)) {
    if (log_enabled(log_app, 5))
      log_write(log_app, 5,
                str::format("Extension %s has already maximum number of calls",
                            &dialled),
                str::null);
    on_busy();
    return;
  }
  // Without a calls row this is 0, and account_is_dnd then skips the list of admitted accounts.
  int caller_extension = row ? calls.get(row, col_extension).to_int() : 0;
  if (account_is_dnd(target, caller_extension)) {
    on_unavailable();
    return;
  }
  std::set<int> phones = user_registrations(cfr_target(target), str());
  if (phones.empty()) {
    on_unavailable();
    return;
  }
  // The row is needed from here on, since the name, caller and secure flag come from it; the
  // failure paths above work without it.
  if (!row) return;

  calls.set(row, col_to, user_name_addr(target, calls.get(row, col_to)), true,
            false);
  str from = calls.get(row, col_from);
  bool secure = calls.get(row, col_secure) == str::t;
  str picture = caller_extension
                    ? get_extension_setting(caller_extension, col_picture)
                    : str();
  // Automatic answer is asked for with exactly one phone; with two or more, several could pick up
  // at once, so they ring with the internal tone.
  const str& alert =
      phones.size() == 1 ? call_info_auto_answer : ringtone_internal;
  call_extension(phones, row, call_id, from, calls.get(row, col_to), 0, target,
                 secure, alert, picture, false);
  set_state(aa_state_noise);
}
