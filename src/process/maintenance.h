// The maintenance thread: a pass at every quarter hour of the local clock
// (setting timezone: minutes 0, 15, 30 and 45), the daily tasks and the
// automatic reboot.
#pragma once

#include <cstdint>

#include "foundation/clock.h"
#include "foundation/str.h"

constexpr int quarter_hour_seconds = 900;
// Seconds from "Automatic reboot" to the end of the process.
constexpr int reboot_delay_seconds = 10;
// The longest single sleep of the thread: a clock that is set meanwhile
// moves the next pass at most this late.
constexpr int maintenance_longest_sleep_ms = 60000;

// Body of the maintenance thread. Sleeps (without a lock) until the next
// quarter hour, then runs maintenance_pass with ctrl_run_mutex held; when
// the pass says so, releases the lock, sleeps reboot_delay_seconds and ends
// the process with process_exit(0), for a supervisor to start it again.
// Never returns otherwise.
void maintenance_thread();

// Takes the local day of the given start time as the day of the previous
// pass (a start just before midnight runs the midnight job at the 00:00
// pass) and the days of every domain and account for their call history
// mails. Caller holds ctrl_run_mutex.
void maintenance_begin(time_ms now);

// One quarter-hour pass at the wall-clock time now; caller holds
// ctrl_run_mutex. First the daily tasks: the midnight job when the local
// day (setting timezone) is later than that of the previous pass, and the
// call history mail of every domain and account whose own local midnight
// passed since then. Then the reboot test: when setting reboot was "next"
// already before the daily tasks (so the "next" that the midnight job sets
// waits for the following pass), still is, and calls has no row, the
// setting is cleared (and saved), "Automatic reboot" is logged (category 0,
// level 0) and the result is true: the caller then ends the process.
bool maintenance_pass(time_ms now);

// The midnight job, also run at once by the web action "midnight_event";
// caller holds ctrl_run_mutex. Setting reboot "wait" becomes "next" and the
// settings file is saved; the login_stat column of every extension is
// renewed (login_stat_renewal of its dnd and agent_login, saved).
void midnight_job();

// The login_stat history that states the current flags without a time:
// "d" and the dnd flag, a blank, "l" and the agent_login flag, each flag "t"
// for the value "true" and "f" otherwise ("dt lf").
str login_stat_renewal(const str& dnd, const str& agent_login);

// Milliseconds from now to the next quarter hour of the local clock of the
// zone, 1 to quarter_hour_seconds * 1000.
int ms_to_next_quarter(time_ms now, const str& zone_name);

// Sends the call history mail of a domain (account 0) or an account of it to
// the address list; send_cdr_email by default. Tests replace it.
extern void (*daily_cdr_email)(int domain, int account, const str& addresses);
