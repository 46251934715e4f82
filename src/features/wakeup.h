// Wake-up and callback requests of the extensions.

// The list is one multimap in memory from the due time (wall-clock ms) to
// the entry (account, purpose "wakeup" or "callback", number, extra); equal
// due times keep the order they were added in. Every function here runs
// with ctrl_run_mutex held (the list has no lock of its own).
#pragma once

#include "foundation/clock.h"
#include "foundation/str.h"

// Rebuilds the list from the extensions' wakeup columns (an invalid text is
// skipped: "Wakeup: Invalid time %s for %s", category 3, level 3). Each
// zone's local time is read once, at its first account. Once at start-up,
// after the configuration, time zones and dial plans are loaded.
void wakeup_load();

// The timer pass: takes the first entry when it is due and places it: a
// wake-up ("Wakeup call for %s", category 3, level 5) through
// service_rules.place_wakeup_call, then the account's wakeup cleared; a
// callback ("Callback call for %s to %s") to the cleaned number through
// service_rules.place_callback_call; another purpose is dropped. At most
// one entry per pass. Run by the keep-alive timer on every run.
void wakeup_run();
// The same at a given moment.
void wakeup_run_at(time_ms now);

// Adds an entry due at the time, after the entries of an equal time.
void wakeup_schedule(time_ms due, int account, const str& purpose,
                     const str& number, const str& extra);
// Removes the first entry, in time order, of the account and purpose;
// nothing when there is none.
void wakeup_cancel(int account, const str& purpose);
// The next moment at which the zone's local clock shows the "H:MM" text:
// now plus the minutes to it (0 for the current minute), so now's seconds
// and milliseconds are kept.
time_ms wakeup_next_time(const str& text, const str& zone);
time_ms wakeup_next_time_at(const str& text, const str& zone, time_ms now);

// The number of entries, and the first entry's due time (0 when empty).
int wakeup_pending();
time_ms wakeup_first_due();
