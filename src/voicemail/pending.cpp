// Stand-ins until the mail spool and the mailboxes are built: no e-mail can
// be sent and no message-waiting NOTIFY composed yet; the mail thread idles.
#include <poll.h>

#include "foundation/log.h"
#include "voicemail/message_files.h"
#include "voicemail/mwi.h"
#include "voicemail/smtp_client.h"
#include "voicemail/system_email.h"
#include "voicemail/trace_email.h"

void send_system_email(int, const str&, const str&) {}
void send_extension_status_email(int) {}
void send_mwi(int, int) {}
// No mailbox takes a finished file over yet.
void message_file_written(const str&) {}

void smtp_thread() {
  for (;;) poll(nullptr, 0, -1);
}

// One log line naming the record and the account; no mail.
void send_trace_email(int cdr_row, int account) {
  if (log_enabled(4, 5))
    log_write(4, 5,
              str::format("Trace e-mail for cdr row %d to account %d not sent: "
                          "no mail spool yet",
                          cdr_row, account),
              str::null);
}
