// Call histories from the table cdr as HTML table rows, for the pages and
// the daily call-history e-mail. Callers hold ctrl_run_mutex.
#pragma once

#include "foundation/str.h"

// The start time stamp (ts) and duration in seconds (dt) of a cdr row.
void cdr_get_times(int row, str& start, str& duration);

// The rows of a call history, oldest first, with alternating classes.
// scoped false: the whole system (the limit newest calls); scoped true: the
// account when not 0 (an extension: its limit newest calls in each
// direction; another account: the calls its service handled), else the
// domain, and only calls of that domain. yesterday_only keeps the calls of
// the local date 12 hours before now. count receives the number of calls,
// total the sum of their durations as "h:mm:ss". detailed adds the called
// account and the four durations; else one duration cell, " M" after it for
// a call that ended in a mailbox.
str html_cdr_list(bool scoped, int domain, int account, bool yesterday_only,
                  int limit, str& count, str& total, bool detailed);

// The same at a given wall-clock time (seconds since 1970), for tests.
str html_cdr_list_at(unsigned now, bool scoped, int domain, int account,
                     bool yesterday_only, int limit, str& count, str& total,
                     bool detailed);

// The local date 12 hours before now in the zone, as "YYYY/MM/DD": the day
// a report sent just after midnight is about.
str report_date(unsigned now, const str& zone);

// The account's recent calls as rows with alternating classes, oldest
// first: with missed_only the unanswered ones among the 25 newest calls to
// it, else the 25 newest calls to or from it with a duration column. The
// personal form links to the portal's pages in the same window; page is
// not used.
str html_cdr_rows(int account, const str& page, bool missed_only);
str html_cdr_rows_personal(int account, const str& page, bool missed_only);

// One party of a call in those rows: the bare user part when the address
// is the owner's account, else its display text (escaped) with a
// click-to-dial link and an add-to-address-book link (personal: the
// portal's pages, the call in the same window). Values in links are
// url-encoded.
str cdr_party_cell(int owner, int domain, const str& address, bool personal);
