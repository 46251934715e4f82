// Which extension a calling number belongs to, by the extensions' cell
// phone numbers. Reads the configuration only; ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

// The account (users row) of the extension whose cell column equals the
// caller number (global form) and whose account is in the domain; among
// several matching extensions rows the first (in row order) of that domain
// counts. When none matches and the domain's seven_digits is "true", the
// same with the number's last seven characters (the whole number when
// shorter). 0 when none, also for an empty number.
int find_extension_by_cell(int domain, const str& number);
