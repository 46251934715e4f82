// E-mails about system events.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// When the event setting is not "false", sends a plain text e-mail with the
// subject and body to the addresses of the setting email_list_performance.
void send_system_email(int event_setting, const str& subject, const str& body);

// A plain text e-mail (body wrapped at 72 columns, subject prefixed with
// sys_name) to every address of the ";"-separated list, with the sender and
// credentials of the settings. Nothing when email_from is empty (logged).
// Caller holds ctrl_run_mutex.
void send_text_email(const str& addresses, const str& subject, const str& body);

// The daily performance report: an HTML page from the template
// "email_performance.htm" with the CPU, call and registration graphs (BMP
// files) as inline parts, to every address of the ";"-separated list, from
// the settings' sender. Nothing without a sender ("No from address for
// sending performance email", 4, 8). Caller holds ctrl_run_mutex.
void send_performance_email(const str& addresses, const str& cpu_graph,
                            const str& trunk_graph, const str& total_graph);

// Seconds as "D hh:mm:ss" (90061 gives "1 01:01:01").
str uptime_text(int64_t seconds);

// The call history of the day that ended 12 hours ago, of the domain or of
// one account of it (0: the whole domain), as an HTML e-mail to the
// ";"-separated address list; an agent group's goes to
// send_queue_report_email. Caller holds ctrl_run_mutex.
void send_cdr_email(int domain, int account, const str& addresses);

// The report of an agent group to the ";"-separated address list. Caller
// holds ctrl_run_mutex.
void send_queue_report_email(int account, const str& addresses);
