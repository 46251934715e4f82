// Usage and load statistics of the day in 6-minute slots: the CPU and RTP
// load, the calls of the system and of every trunk, and the registrations.
// Each series keeps two days of 240 slots, today and yesterday, on the
// local clock of setting timezone; a slot keeps the maximum of the samples
// that fall into it. When a sample arrives on a later local day the series
// wrap (today becomes yesterday) and the daily performance report goes out.
//
// Every function but cpu_load_percent runs with ctrl_run_mutex held.
#pragma once

#include "foundation/clock.h"
#include "foundation/str.h"

constexpr int statistics_slot_seconds = 360;
constexpr int statistics_slots = 240;
// The daily graphs: one pixel column per slot after the axis column, one
// pixel row per percent (or scaled count) above the axis row.
constexpr int graph_width = statistics_slots + 1;
constexpr int graph_height = 101;

// The slot of a time on the local clock of setting timezone (0 to 239).
int statistics_slot(time_ms time);

// One 3-second sample: the system-wide CPU load from /proc/stat since the
// previous sample and rtp_load_percent, recorded with load_sample at the
// current time. The first call only takes the starting point of the CPU
// counters. Runs on the application event thread.
void cpu_sample();

// The CPU load of the latest sample in percent, 0 before the second
// sample. Any thread, no lock (the dispatch's processor-load limit reads
// it on the SIP work queue).
int cpu_load_percent();

// The system-wide CPU load in percent (0 to 100) between two readings of
// the text of /proc/stat: the share of the time in the first "cpu" line
// that was neither idle nor waiting for I/O. 0 when either text has no such
// line or no time passed.
int cpu_busy_percent(const str& stat_before, const str& stat_after);

// Records one CPU and RTP load sample (percent) in the slot of the time.
void load_sample(time_ms time, int cpu_percent, int rtp_percent);

// Records the two counts for the named trunk (the empty name: the system as
// a whole; its first count is the rows of calls, the second those with an
// empty reference) in the 6-minute slot of the given time, each keeping the
// slot's maximum.
void trunk_usage_sample(const str& trunk, time_ms time, int count,
                        int second_count);

// Records the registration counts (all rows, rows with an empty event) in the
// slot of the given time, each keeping the slot's maximum.
void total_usage_sample(time_ms time, int total, int other);

// The largest first count of the trunk's series (the empty name: the
// system), or of the registration totals, over today and yesterday; 0 for
// a trunk without samples.
int trunk_usage_max(const str& trunk);
int total_usage_max();

// The daily graphs as complete BMP files, 241 by 101 pixels at 4 bits per
// pixel. Column 1 + n shows slot n: up to the slot of the latest sample the
// values of today, after it those of yesterday in paler colours. The first
// value is a bar from row 1 up, the second a darker bar over it; the CPU
// graph draws the CPU load and the RTP load in percent, the usage graphs
// the counts, scaled down to 100 rows when the largest is higher. Row 0 and
// column 0 are the axes; grey lines mark every 25 rows and every 3 hours.
str cpu_graph();
str trunk_usage_graph(const str& trunk);
str total_usage_graph();

// The daily report, given the address list and the three graphs of the day
// that ended; by default send_performance_email. Tests replace it.
extern void (*performance_report)(const str& addresses, const str& cpu,
                                  const str& calls, const str& registrations);

// Forgets every series and the current day (tests).
void statistics_clear();
