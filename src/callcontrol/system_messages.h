// The application's handlers of the core's system messages. Each takes the
// raw content of its message element and runs on the application event
// thread under ctrl_run_mutex.
#pragma once

#include "foundation/str.h"

// Sets the handlers below in ctrl_soap_routes. Start-up, before the
// threads.
void set_system_message_handlers();

// AdminEmail: with a Subject and a Type that names a setting (any case),
// the system e-mail of that setting with the Subject and the env:Body text
// (voicemail's send_system_email, which sends nothing while the setting is
// "false"). Otherwise nothing, without a log.
void on_admin_email(const str& content);
// DNSResponse: read and not acted on (no operation asks yet).
void on_dns_response(const str& content);
