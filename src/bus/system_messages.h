// Messages of the bus that serve the system as a whole.
#pragma once

#include "foundation/str.h"

struct dispatch_hook_table;

// Builds Reset (an element without children) and posts it to the server
// core with send_to_srv; the core then empties its run-time state.
void send_reset();

// Core handler of Reset: empties the core's run-time state. Takes no
// argument; SIP work-queue thread, srv_run_mutex held.
void soap_reset();
// Core handler of DNSRequest (raw content of the element).
void soap_dns_request(const str& content);

// Core builder: posts AdminEmail asking the application to mail the
// administrator. type is the key of the setting that switches this kind of
// e-mail (written unescaped); the subject is escaped; the text goes, escaped,
// into an env:Body child that is left out when the text is empty. Any core
// thread.
void soap_admin_email(const str& type, const str& subject, const str& text);

// Sets the bus's entries of the SIP dispatch table (soap_admin_email).
// Start-up, before the SIP threads run.
void bus_fill_dispatch_hooks(dispatch_hook_table& table);
