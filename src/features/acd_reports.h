// Reports of an agent group (queue) for the web pages and the queue e-mail.
// Caller holds ctrl_run_mutex.
#pragma once

#include <map>

#include "foundation/str.h"

// Writes the group's statistics of today into the template variables (the
// counters, the totals, "agents" and with calls on "calls"); daily: the
// day of the daily e-mail.
void acd_statistics(int queue, std::map<str, str>& variables, bool daily,
                    bool calls);
// The table rows of the group's current calls, with a delete link to the
// page per row when delete_links is on.
str acd_calls_html(int domain, int queue, const str& page, const str& connected,
                   const str& ringing, const str& waiting, bool delete_links);
