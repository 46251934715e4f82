// Escaping of text for page output.
#pragma once

#include "foundation/str.h"

// CR, LF and the pairs CR LF, LF CR, CR CR, LF LF become "<br>" and a line
// feed; a space at the start of a line (after a break, or at the start)
// becomes "&nbsp;", other spaces stay; "<", ">" and "&" become "&#60;",
// "&#62;" and "&#38;"; every other byte is copied. Pure; any thread.
str html_escape(const str& text);
