// Stand-ins until the agent-group statistics exist.
#include "foundation/log.h"
#include "voicemail/system_email.h"

// No report yet: one line (category 3, level 9) names the group and the
// list.
void send_queue_report_email(int account, const str& addresses) {
  if (log_enabled(log_app, 9))
    log_write(log_app, 9,
              str::format("Stand-in send_queue_report_email: %d %s", account,
                          &addresses),
              str::null);
}
