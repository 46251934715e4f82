// The application's handler of Message: a MESSAGE request outside any call,
// which is a configuration message, a phone's button message or an instant
// message between two accounts.
#pragma once

#include "foundation/str.h"

// Message (raw content; application event thread, ctrl_run_mutex held):
// - configuration (is_configuration_type, sip/content_types.h): with
// message_management exactly "true", the first word of
//   Body as address: logged "Received configuration message for PBX: %s"
//   (category 5, level 2) and loaded (create_default_domain) when it is an
//   http or https URL, else "Configuration message without a usable
//   address ignored" (5, 2); otherwise "Permission denied for configuration
//   message" (5, 2);
// - "application/x-buttons": handle_button_code for the registrations row
//   whose callid is Id; nothing when none;
// - anything else: relayed to the phones of the account of To
//   (send_instant_message, the full Type passed on) when From's account has
//   a registration with the Call-ID Id; otherwise dropped with "Instant
//   message from %s dropped: not sent from a registration of that account"
//   (3, 5). Messages between unknown accounts are dropped silently.
void on_message(const str& content);

// Sets the handler in ctrl_soap_routes. Start-up, before the threads.
void set_message_handler();
