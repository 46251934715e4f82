// References of pages to configuration values: table ":" column, optionally
// ":" and the name of the session variable that holds the row.
#pragma once

#include "foundation/str.h"
#include "web/http_session.h"

// The current value the reference names, empty when it cannot be resolved.
// The reference splits at ":" (str::field: runs count as one, leading ones
// skipped) into table, column and row variable.
// - Without a row variable: the account of session variable "id" (0: empty);
//   its users.type names the table and users.id the row; the table named in
//   the reference is not used.
// - With one: the row is that session variable read as a number, in the
//   named table.
// The row must be above 0 and the table a configuration table. Reading a
// missing variable creates it empty. Caller holds ctrl_run_mutex.
str resolve_table_reference(http_session& session, const str& reference);
