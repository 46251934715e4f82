// Stand-ins until the mail spool and the mailboxes are built: no e-mail can
// be sent and no message-waiting NOTIFY composed yet; the mail thread idles.
#include <poll.h>

#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/stand_in_log.h"
#include "voicemail/email_templates.h"
#include "voicemail/message_files.h"
#include "voicemail/mwi.h"
#include "voicemail/smtp_client.h"
#include "voicemail/system_email.h"
#include "voicemail/trace_email.h"

// The e-mails are not sent; one line (category 3, level 9) names each.
void send_extension_status_email(int account) {
  if (log_enabled(log_app, 9))
    log_write(log_app, 9,
              str::format("Stand-in send_extension_status_email: %d", account),
              str::null);
}
void send_missed_call_email(int account, int call_row) {
  if (log_enabled(log_app, 9))
    log_write(log_app, 9,
              str::format("Stand-in send_missed_call_email: %d %d", account,
                          call_row),
              str::null);
}
void send_performance_email(const str& addresses, const str&, const str&,
                            const str&) {
  if (log_enabled(log_app, 9))
    log_write(log_app, 9,
              str::format("Stand-in send_performance_email: %s", &addresses),
              str::null);
}
void send_cdr_email(int domain, int account, const str& addresses) {
  if (log_enabled(log_app, 9))
    log_write(log_app, 9,
              str::format("Stand-in send_cdr_email: %d %d %s", domain, account,
                          &addresses),
              str::null);
}
void send_voicemail_email(int message_row) {
  if (log_enabled(log_app, 9))
    log_write(log_app, 9,
              str::format("Stand-in send_voicemail_email: messages row %d",
                          message_row),
              str::null);
}

// No cell phone call is placed yet: one line (category 3, level 9) names
// the account.
void start_cell_mwi_call(int account) {
  if (log_enabled(log_app, 9))
    log_write(log_app, 9,
              str::format("Stand-in start_cell_mwi_call: %d", account),
              str::null);
}

// One log line naming the record and the account; no mail.
void send_trace_email(int cdr_row, int account) {
  if (log_enabled(log_email, 5))
    log_write(log_email, 5,
              str::format("Trace e-mail for cdr row %d to account %d not sent: "
                          "no mail spool yet",
                          cdr_row, account),
              str::null);
}

// ---- Web page values ----------------------------------------------------
// Each writes "Stand-in NAME: ARG|..." (category 5, level 9) and returns the
// empty text: the page shows nothing in its place.

str get_email_template(int domain, const str& name) {
  log_stand_in(log_web, "get_email_template", {stand_in_number(domain), name});
  return str();
}
