// Export of one domain as "domain.tar": the document "domain.xml" (the
// domain row, its host names, address book, accounts with their aliases,
// type rows, address books and voicemail, trunks, dial plans and button
// lists) followed by one member per recording, named by its number ("1",
// "2", ...). References to other rows are written as names, recordings as
// numbers. Reads tables and files only; caller holds ctrl_run_mutex.
#pragma once

#include <map>

#include "config/table.h"
#include "foundation/str.h"

// Recording number text to file content.
typedef std::map<str, str> recording_map;

// The archive (no size limit, always complete).
str export_domain(int domain);

// Every non-empty column as "<name>value</name>" (value through xml_escape)
// in the map's (bytewise) order; enclosed in "<tag>" ... "</tag>" when the
// tag is not empty.
str write_xml_element(const row_values& row, const str& tag);

// Replaces row[column] by the next recording number and stores the file's
// content under it; when the path is empty, leaves the working directory,
// or names a missing or empty file, the column is removed instead.
void attach_recording(const str& path, const str& column, row_values& row,
                      recording_map& recordings, int& next_number);

// An alias name or display text as the document writes it: escaped for XML,
// with its blanks written as "&#32;", since the document joins several such
// texts with single blanks. decode_list_text undoes it (an older document's
// unescaped text passes through unchanged, its "&" included).
str encode_list_text(const str& text);
str decode_list_text(const str& text);
