// Service flags: night service switched by call or by a weekly clock, and
// the schedule test on local time texts ("2010 03 05 14:03:09 6": year,
// month, day, time, weekday 1 Sunday to 7 Saturday, as zone_time_text makes
// them). A weekday's ranges name the hours in which the schedule is "false".
#pragma once

#include "foundation/str.h"

// The clock pass over the service flags. Returns the seconds (1 to 15) until
// the next multiple of 15 seconds of the wall clock, after which the caller
// (the keep-alive timer) runs it again. Caller holds ctrl_run_mutex.
int service_flag_clock_refresh();
// The pass at a moment (seconds since the epoch): for each flag in mode
// "clock", in row order, a schedule value that differs from last is written
// to last and, when it differs from state too, to state, and the flag's
// watchers are told (notify_dialog_state). Returns 15 - now mod 15.
int service_flag_clock_pass(unsigned now);

// The state of a service-flag account (users row): in mode "clock" "true" or
// "false" by its schedule now, in the local time of the account's domain;
// otherwise the stored state (possibly empty). An account of another type is
// logged "Account %s is not a service flag" (category 3, level 3) and gives
// "false". Caller holds ctrl_run_mutex.
str service_flag_state(int account);

// The schedule value of a srvflags row at a local time text: true on a
// holiday of the row, else schedule_outside_ranges of its weekday's column.
bool service_flag_schedule_state(const str& time_text, int row);

// The same test on given texts, the weekday columns Sunday to Saturday.
bool service_flag_in_schedule(const str& time_text, const str& holiday,
                              const str& sun, const str& mon, const str& tue,
                              const str& wed, const str& thu, const str& fri,
                              const str& sat);

// True when an entry "month/day" of the blank-separated list names the
// text's date (compared as numbers, so 01/01 is 1/1).
bool schedule_holiday_match(const str& time_text, const str& holidays);

// False when the text's time lies in one of the blank-separated ranges
// "start-end" (start included, end not; a range whose end is not after its
// start holds nothing); true otherwise. A time is an hour, optionally ":"
// and minutes, optionally "AM" (12AM is 0:00) or "PM"/"P" (adds 12 to the
// hours 1 to 11; 12PM is noon); the suffixes are case-sensitive.
bool schedule_outside_ranges(const str& time_text, const str& ranges);

// The srvflags column of a weekday: 1 "sun" to 7 "sat"; empty otherwise.
str weekday_column(int weekday);
