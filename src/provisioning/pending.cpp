// Stand-ins for the web pages' long polls until they are built.
#include "foundation/log.h"
#include "provisioning/web_waits.h"

// No web page waits yet: one line (category 3, level 9) names the call.
void notify_state_change(int account) {
  if (log_enabled(log_app, 9))
    log_write(log_app, 9,
              str::format("Stand-in notify_state_change: %d", account),
              str::null);
}
void notify_call_state_change() {
  if (log_enabled(log_app, 9))
    log_write(log_app, 9, str("Stand-in notify_call_state_change"), str::null);
}
