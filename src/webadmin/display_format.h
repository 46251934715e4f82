// Display texts shared by the lists of the administration and the e-mails:
// SIP addresses, durations, table rows with alternating classes. Every
// function returns a new text and changes nothing; callers hold
// ctrl_run_mutex (tables and settings are read).
#pragma once

#include <map>

#include "foundation/str.h"

typedef std::map<str, str> html_row_map;

// An address header value as shown relative to a domain row: the user part
// styled by the domain's number format, with "@host" unless the host is
// that domain (or, without display name, user=phone); with a display name D
// it is D, or "D (R)" when D differs from that text R. Not escaped.
str format_address_display(const str& address, int domain);

// The user part of an address header value when its URI says user=phone
// (any case) or its host is a name of the domain row (find_domain); else
// the empty text.
str address_local_user(const str& address, int domain);

// Seconds as "h:mm:ss", or "mm:ss" below one hour; an empty text stays
// empty (3723 gives 1:02:03, 125 gives 02:05).
str format_duration(const str& seconds);

// Every "$" followed by letter becomes value; the search goes on after each
// inserted value, so a value holding the placeholder is inserted once.
void replace_placeholder(str& text, char letter, const str& value);

// The rows of the map in key order, each "<tr class=...>" + cells + "</tr>"
// CR LF, the classes dual_row1 and dual_row2 alternating (all dual_row2
// without alternate), and "$e", "$d", "$c" replaced by the icon settings.
str html_table_rows(const html_row_map& rows, bool alternate);
// The text with every "$" as "&#36;", so that html_table_rows inserts no
// icon into a row text that holds "$e", "$d" or "$c".
str escape_row_marks(const str& text);
