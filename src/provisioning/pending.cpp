// Stand-ins for phone provisioning until those parts are built: no
// dialog, presence or button state is sent to phones yet and button
// profiles stay.
#include "foundation/log.h"
#include "foundation/stand_in_log.h"
#include "provisioning/active_calls.h"
#include "provisioning/button_codes.h"
#include "provisioning/button_profiles.h"
#include "provisioning/presence.h"

// No dialog state is sent yet: one line (category 3, level 9) names the
// account.
void notify_dialog_state(int account, int registration) {
  refresh_active_calls(account);
  if (log_enabled(log_app, 9))
    log_write(log_app, 9,
              str::format("Stand-in notify_dialog_state: %d %d", account,
                          registration),
              str::null);
}
void refresh_profile_buttons(int account) {
  if (log_enabled(log_app, 9))
    log_write(log_app, 9,
              str::format("Stand-in refresh_profile_buttons: %d", account),
              str::null);
}
// No button state is sent yet: one line (category 3, level 9) names the
// buttons row.
void send_button_state(int button, bool force) {
  if (log_enabled(log_app, 9))
    log_write(
        log_app, 9,
        str::format("Stand-in send_button_state: %d %d", button, force ? 1 : 0),
        str::null);
}
// Button codes are not acted on yet: one line (category 3, level 9) names
// the registrations row.
void handle_button_code(int registration, const str&, const str&) {
  if (log_enabled(log_app, 9))
    log_write(log_app, 9,
              str::format("Stand-in handle_button_code: %d", registration),
              str::null);
}
void send_dialog_list(int, int) {}
void send_presence_list(int, int) {}
void send_phone_buttons(int) {}

void delete_button_profile(int) {}

// ---- Web page values ----------------------------------------------------
// Each writes "Stand-in NAME: ARG|..." (category 5, level 9) and returns the
// empty text: the page shows nothing in its place.

int button_profile_of(int account) {
  log_stand_in(log_web, "button_profile_of", {stand_in_number(account)});
  return 0;
}
