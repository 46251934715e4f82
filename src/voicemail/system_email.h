// E-mails about system events.
#pragma once

#include "foundation/str.h"

// When the event setting is not "false", sends a plain text e-mail with the
// subject and body to the addresses of the setting email_list_performance.
void send_system_email(int event_setting, const str& subject, const str& body);

// Composes and spools the extension status e-mail (settings, registrations
// and messages of the extension) to the account's e-mail addresses.
void send_extension_status_email(int account);
