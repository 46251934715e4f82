// Accounts from and to CSV files.
#pragma once

#include "foundation/str.h"
#include "web/http_session.h"

// Creates the accounts the CSV text describes, in the session's domain.
// Not built yet: a stand-in that logs its name and imports nothing.
void import_accounts_csv(const str& csv, http_session& session);
