// Wake-up and callback requests of the extensions.
#pragma once

// Rebuilds the list of wake-up calls from the extensions. Once at start-up,
// after the configuration, time zones and dial plans are loaded.
void wakeup_load();

// The timer pass: places at most one due wake-up or callback call. Run by
// the keep-alive timer on every run. Caller holds ctrl_run_mutex.
void wakeup_run();

#include "foundation/clock.h"
#include "foundation/str.h"

// Adds a wake-up or callback entry due at the time.
void wakeup_schedule(time_ms due, int account, const str& purpose,
                     const str& number, const str& extra);
// Removes the first entry, in time order, of the account and purpose.
void wakeup_cancel(int account, const str& purpose);
// The next moment at which the zone's local clock shows the "H:MM" text.
time_ms wakeup_next_time(const str& text, const str& zone);
