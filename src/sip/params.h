// Parameter lists, quoting and comma lists of SIP header values.
#pragma once

#include <vector>

#include "foundation/str.h"

// The value of name=value in a list whose items are separated by sep. Names
// compare without case; a separator inside double quotes does not split; the
// value is trimmed of blanks, tabs, CR and LF and, when it starts with a
// double quote, unquoted (sip_unquote). An item that is only the name gives
// an empty value. str::null when no item has that name.
str param_value(const str& list, const str& name, char sep);

// The value of the named ";" parameter of a header value (for example
// "received" or "rport" of a Via, "tag" of a From): the parameters start at
// the first ";" outside quotes and angle brackets. Empty when absent or
// without a value.
str header_param(const str& value, const str& name);

// The text between double quotes with a backslash before every byte outside
// 0x20, 0x21, 0x23-0x5B and 0x5D-0x7E, except that bytes from 0x80 up
// (UTF-8) stand plain and CR and LF become blanks: a quoted-pair can carry
// neither (RFC 3261 section 25.1), and a line end would end the header.
str sip_quote(const str& text);

// A quoted string's content with its backslash escapes resolved, when text
// starts with a double quote (an unterminated one runs to the end); the text
// unchanged otherwise.
str sip_unquote(const str& text);

// The items of a comma-separated header value, each trimmed of linear white
// space; commas inside double quotes or angle brackets do not split, empty
// items are left out. Used for Via, Contact, Route and the other list headers.
std::vector<str> sip_split_list(const str& value, char sep = ',');

// True when the comma list can be split: every quote and angle bracket is
// closed.
bool sip_list_balanced(const str& value);
