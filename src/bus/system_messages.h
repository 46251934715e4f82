// Messages of the bus that serve the system as a whole.
#pragma once

#include "foundation/str.h"

struct dispatch_hook_table;

// Builds Reset (an element without children) and posts it to the server
// core with send_to_srv; the core then empties its run-time state.
void send_reset();

// Application builder: DNSRequest with Adr and Arg (escaped) and Type (as it
// is, left out when empty). Any application thread.
void send_dns_request(const str& name, const str& arg, const str& type);

// Core handler of DNSRequest (raw content of the element): the record type
// word is Type, "a" when absent; "srv" and "naptr" (exactly) ask for those
// records, every other word for an A record. The name's CNAMEs in the cache
// are followed; a cached entry (a failed lookup too) is answered with
// DNSResponse during this call, otherwise a query starts whose completion
// answers. A completion that still finds no entry asks once more; the
// second completion answers with an empty Result when there is still none.
// An empty Adr is not answered (the resolver refuses it). SIP work-queue
// thread, srv_run_mutex held.
void soap_dns_request(const str& content);
// The completion of that query: the type word and the name joined by one
// blank, and the Arg.
void soap_dns_request_done(const str& type_and_name, const str& arg);
// Core builder: DNSResponse with Adr, Type (as it is), Result and Arg.
void soap_dns_response(const str& name, const str& type, const str& result,
                       const str& arg);

// Core builder: posts AdminEmail asking the application to mail the
// administrator. type is the key of the setting that switches this kind of
// e-mail (written unescaped); the subject is escaped; the text goes, escaped,
// into an env:Body child that is left out when the text is empty. Any core
// thread.
void soap_admin_email(const str& type, const str& subject, const str& text);

// Sets the bus's entries of the SIP dispatch table (soap_admin_email,
// soap_message).
// Start-up, before the SIP threads run.
void bus_fill_dispatch_hooks(dispatch_hook_table& table);
