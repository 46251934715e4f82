// E-mail address texts: parsing a display name and address, and the normal
// form "name<address>". No state; any thread.
#pragma once

#include "foundation/str.h"

// Parses a bare address, "<a>", "[a]", `name <a>` or `"quoted name" <a>`
// (a backslash in the quoted name takes the next byte literally). name and
// address are cleared first. False for an empty text, an unclosed quote, a
// quoted name with nothing after it, and any text holding CR, LF or NUL (a
// line break would split a header line).
bool parse_email_address(const str& text, str& name, str& address);

// The normal form: the name immediately followed by "<address>".
str format_email_address(const str& name, const str& address);

// The normal form of the parsed text; empty when parse_email_address fails.
str normalize_email_address(const str& text);
