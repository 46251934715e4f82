// Wake-up and callback requests of the extensions.
#pragma once

// Rebuilds the list of wake-up calls from the extensions. Once at start-up,
// after the configuration, time zones and dial plans are loaded.
void wakeup_load();

// The timer pass: places at most one due wake-up or callback call. Run by
// the keep-alive timer on every run. Caller holds ctrl_run_mutex.
void wakeup_run();
