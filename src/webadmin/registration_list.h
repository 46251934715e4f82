// The registrations of an account as an HTML table for the web pages and
// e-mails. Caller holds ctrl_run_mutex.
#pragma once

#include "foundation/str.h"

// The HTML table of the registrations that the account made (fuser):
// column titles t4, t5, t1, t2, t3 and t6 (a check-sync link per row under
// link when t6 is not empty); expired rows are deleted, not listed. Empty
// text when the account made none.
str registrations_html(int account, const str& link, const str& t1,
                       const str& t2, const str& t3, const str& t4,
                       const str& t5, const str& t6);
