// E-mails about system events.
#pragma once

#include "foundation/str.h"

// When the event setting is not "false", sends a plain text e-mail with the
// subject and body to the addresses of the setting email_list_performance.
void send_system_email(int event_setting, const str& subject, const str& body);

// A plain text e-mail (body wrapped at 72 columns, subject prefixed with
// sys_name) to every address of the ";"-separated list, with the sender and
// credentials of the settings. Nothing when email_from is empty (logged).
// Caller holds ctrl_run_mutex.
void send_text_email(const str& addresses, const str& subject, const str& body);

// Composes and spools the extension status e-mail (settings, registrations
// and messages of the extension) to the account's e-mail addresses.
void send_extension_status_email(int account);

// The voicemail notice of a messages row to its owner (by the owner's
// e-mail settings). Stand-in until the mail spool is built.
void send_voicemail_email(int message_row);

// Composes the missed-call e-mail of the account for the call of the calls
// row and spools it.
void send_missed_call_email(int account, int call_row);

// The daily performance report: an HTML page from the template
// "email_performance.htm" with the CPU, call and registration graphs (BMP
// files) as inline parts, to every address of the ";"-separated list.
void send_performance_email(const str& addresses, const str& cpu_graph,
                            const str& trunk_graph, const str& total_graph);

// The day's call history of the domain, or of one account of it (0: the
// whole domain), as an HTML e-mail to the ";"-separated address list.
void send_cdr_email(int domain, int account, const str& addresses);
