// The notification e-mails about one account: missed call, voicemail,
// welcome and extension status. Each composes from its template and queues
// the message; none waits for delivery. Callers hold ctrl_run_mutex.
#pragma once

#include "foundation/str.h"

// The missed call of the calls row to the account, when the account has an
// e-mail address and email_missed is not "false". Images that the template
// names through "c2d" go along as inline PNG parts (multipart/related).
void send_missed_call_email(int account, int call_row);

// The voicemail notice of a messages row to its owner by the owner's
// email_vmail: "attach" sends the recording along (read by the mail thread
// at delivery), "plain" the notice alone, anything else nothing. Then by
// vmail_option: "delete" removes the row (and, without attachment, the
// file) once something was queued; "read" marks the message not new.
void send_voicemail_email(int message_row);

// The welcome e-mail of a new extension (its number, name, domain, web
// password and the web address), when it has an e-mail address.
void send_welcome_email(int account);

// The extension status e-mail (forwarding, DND, mailbox, messages and
// registrations), when the account has an e-mail address and email_status
// is not "false".
void send_extension_status_email(int account);
