// Stand-ins until the mail spool and the mailboxes are built: no e-mail can
// be sent and no message-waiting NOTIFY composed yet; the mail thread idles.
#include <poll.h>

#include "callcontrol/call_ending.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "sip/status_codes.h"
#include "voicemail/mailbox.h"
#include "voicemail/message_files.h"
#include "voicemail/mwi.h"
#include "voicemail/smtp_client.h"
#include "voicemail/system_email.h"
#include "voicemail/trace_email.h"

// The e-mails are not sent; one line (category 3, level 9) names each, with
// the body of a system e-mail as extra text.
void send_system_email(int event_setting, const str& subject, const str& body) {
  if (log_enabled(log_app, 9))
    log_write(log_app, 9,
              str::format("Stand-in send_system_email: %d %s", event_setting,
                          &subject),
              body);
}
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

namespace {}

// The mailbox is not built: the caller learns that the party is
// unavailable, and nothing pretends to answer.
mailbox::mailbox(const str& k) : key(k) {}
void mailbox::start(bool owner) {
  if (log_enabled(log_app, 9))
    log_write(
        log_app, 9,
        str::format("Stand-in mailbox::start: %s %d", &key, owner ? 1 : 0),
        str::null);
  hangup_call_of_key(key, sip_temporarily_unavailable,
                     c_temporarily_unavailable);
}
void set_diversion(int call_row, int account, const str& reason) {
  if (log_enabled(log_app, 9))
    log_write(log_app, 9,
              str::format("Stand-in set_diversion: %d %d %s", call_row, account,
                          &reason),
              str::null);
}

// The call events of the mailbox: each stand-in logs its call. No message
// is made for a recording on demand yet: the name is empty.
namespace {
void mailbox_pending(const char* name, const str& what) {
  if (!log_enabled(log_app, 9)) return;
  str n(name);
  log_write(log_app, 9, str::format("Stand-in %s: %s", &n, &what), str::null);
}
}  // namespace
void mailbox::on_hangup() { mailbox_pending("mailbox::on_hangup", key); }
void mailbox::on_media_end() { mailbox_pending("mailbox::on_media_end", key); }
void mailbox::on_dtmf(const str& digit) {
  mailbox_pending("mailbox::on_dtmf", key + " " + digit);
}
void mailbox::on_timeout(const str& name) {
  mailbox_pending("mailbox::on_timeout", key + " " + name);
}

void smtp_thread() {
  for (;;) poll(nullptr, 0, -1);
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
