// Stand-ins until the mail spool and the mailboxes are built: no e-mail can
// be sent and no message-waiting NOTIFY composed yet; the mail thread idles.
#include <poll.h>

#include "voicemail/mwi.h"
#include "voicemail/smtp_client.h"
#include "voicemail/system_email.h"

void send_system_email(int, const str&, const str&) {}
void send_extension_status_email(int) {}
void send_mwi(int, int) {}

void smtp_thread() {
  for (;;) poll(nullptr, 0, -1);
}
