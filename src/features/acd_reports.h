// Reports of an agent group (queue) for the web pages and the queue e-mail.
// Caller holds ctrl_run_mutex.
#pragma once

#include <cstdint>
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

// Seconds as "h:mm:ss" (hours without leading zeros); empty for 0, a
// negative or a non-numeric text.
str acd_duration_text(const str& seconds);
// The local time of day "hh:mm" of a UTC time, given the UTC time of the
// local midnight, to the nearest minute.
str acd_time_of_day(int64_t time, int64_t midnight);
// The availability periods of an extension's login_stat on the day that
// begins at midnight: "00:00-08:30 09:15-17:00"; in daily mode an open end
// is "24:00".
str acd_login_periods(const str& login_stat, int64_t midnight, bool daily);
// The empty text, whatever the agent (the operator panel's queue reply).
str acd_empty_text(const str& agent);
