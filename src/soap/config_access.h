// Raw access of outside programs to the configuration tables by table name,
// row number and column name. Each takes the request element's content as
// received and returns the whole response text (the response element in the
// bus envelope). Only tables of is_config_table_name are served; nothing is
// reported as an error. Caller holds ctrl_run_mutex.
#pragma once

#include "foundation/str.h"

// Writes the "Column" values of a row (a new row without "Index"), or
// deletes the row when no column is given; the row is saved once. An
// "extensions" row whose "password" is written sends the new password for
// each unexpired registration of its account. Answers the row number (0
// when none).
str api_db_set(const str& content);
// Reads the named columns of a row, names once each in bytewise order,
// names and values escaped. Reads only: the row is not saved again.
str api_db_get(const str& content);
// Answers the table's next row number (no child for a table not served).
str api_db_index(const str& content);
// Answers the row numbers, ascending, whose columns hold the up to three
// given values, with "Skip", "Max" and "Back" ("true" only).
str api_db_search(const str& content);
