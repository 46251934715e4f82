// Accounts from and to CSV files. Callers hold ctrl_run_mutex.
#pragma once

#include <atomic>

#include "foundation/str.h"
#include "web/http_session.h"

// The export (get_users_csv, declared in webadmin/list_pages.h) counts here
// the accounts it has gathered so far in its current run; read by tests.
extern std::atomic<int> users_csv_progress;

// The cell as a spreadsheet may read it without running it: a text starting
// with "=", "@", a tab or CR, or with "+" or "-" followed by anything other
// than digits, blanks, "-", "(", ")" and "/" gets a "'" in front (true is
// returned then); otherwise unchanged (false).
bool csv_defuse_cell(str& cell);
// The reverse for an imported cell: drops one leading "'" when the rest
// would be defused by csv_defuse_cell.
str csv_restore_cell(const str& cell);

// Creates the accounts the CSV text describes in the session's domain (the
// session variable "id" must be empty: create_account would rename it). A
// leading UTF-8 byte-order mark is dropped; the separator is guessed. The
// header names the columns; a record needs "type" and "alias" (names split at
// blanks), else it is skipped, as is one whose account cannot be created.
// Account tables get their row (extensions also a new EPID); the other
// columns go to the users row or the type's row (extensions through
// set_extension_setting), never the users columns domain, type, id and alias,
// nor admin below level 0, nor an epid another account holds (refused with
// refuse_column). A type naming a table that holds no accounts is skipped. A
// record over 1 MB or a header of more than 1,000 columns ends the import
// ("CSV import: line %d too long", category 3, level 2, and a refusal of
// kind "line" for the page), accounts made so far staying. The index, button
// links and trunks of the domain are refreshed once at the end. The count
// made goes to the session variable "csv_imported".
void import_accounts_csv(const str& csv, http_session& session);
