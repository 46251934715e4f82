// Pieces of the status commands, apart for the tests.
#pragma once

#include <cstdint>

#include "foundation/log.h"
#include "foundation/str.h"

// "%d%%": available * 100 / total; empty when total is 0.
str free_space_text(unsigned long long available, unsigned long long total);
// "Y/M/D hh:mm:ss" (year, month and day without leading zeros) of the time
// (seconds since 1970) in the default zone.
str local_time_display(unsigned time);
// "Y/M/D hh:mm:ss (uptime: N days hh:mm:ss)" for the moment of the start
// (seconds since 1970) in the default zone and the seconds since then.
str uptime_text(unsigned since, int64_t seconds_up);
// One entry of the log as table rows (the attachment row only with extra
// text); both texts through html_escape. Logs nothing.
str log_row_html(const log_entry& entry, const str& zone);
// The configuration document without the elements of the secret settings
// (pw_pass, email_pass, mysql_password, http_cert_file): read back, it
// leaves those settings as they are.
str export_configuration_for_page();
