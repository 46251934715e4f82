// Message-waiting indication of a mailbox, and event bodies of any package
// delivered to the devices of an account (a NOTIFY through the core, or an
// HTTP POST for a web contact). Callers hold ctrl_run_mutex.
#pragma once

#include "foundation/str.h"

// The message-summary body of the account's mailbox, lines ended by CR LF:
// "Messages-Waiting: yes" when the number before the first "/" of
// vm_indicator is not 0 (else "no"), "Message-Account: sip:" mb_prefix,
// the primary alias, "@" and the domain name, then "Voice-Message: " and
// vm_indicator when that is not empty.
str mwi_body(int account);

// Sends the account's message-summary NOTIFY; with a registrations row
// given (not 0), to that one registration only. With 0: to the account,
// then to every account of its domain that its mailbox_access names, then
// to its hot-desking partner (the extension whose cfr is its alias) unless
// mailbox_access already named it. The body names the owner's mailbox.
void send_mwi(int account, int registration);

// Delivers one body: with a row, to that registration only; otherwise to
// the account's live registrations of the event, ascending, or, when there
// are none and the event is "message-summary" or "check-sync", to its plain
// registrations.
void send_event_to_registrations(int account, int registration,
                                 const str& event, const str& type,
                                 const str& body);
// Delivers one body to one registration by its contact's scheme: http and
// https get a POST (the header "Content-Type: " type, none for an empty
// type), soap and soaps nothing, every other scheme SendNotify with the
// row's callid.
void send_event_to_contact(int registration, const str& event, const str& type,
                           const str& body);
// The completion of those POSTs: does nothing.
void ignore_http_reply(const str& tag, const str& address, const str& path,
                       int status, const str& body, const str& content_type);

// Announces a new message by a call to the extension's cell phone.
void start_cell_mwi_call(int account);
