#include "callcontrol/phone_entries.h"

#include "foundation/log.h"

namespace {

// One line (category 3, level 9) naming the entry and its arguments, as the
// provisioning stand-ins write it.
void unset(const str& what) {
  if (log_enabled(log_app, 9))
    log_write(log_app, 9, "Stand-in " + what, str::null);
}

}  // namespace

phone_entries default_phone_entries() {
  phone_entries e;
  e.notify_dialog_state = [](int account, int registration) {
    unset(str::format("notify_dialog_state: %d %d", account, registration));
  };
  e.notify_presence = [](int, int) {};
  e.send_dialog_list = [](int, int) {};
  e.send_presence_list = [](int, int) {};
  e.send_phone_buttons = [](int) {};
  e.refresh_profile_buttons = [](int account) {
    unset(str::format("refresh_profile_buttons: %d", account));
  };
  return e;
}

phone_entries phone_notices = default_phone_entries();
