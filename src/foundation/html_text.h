// Escaping of text for HTML output, for every layer that writes a page
// fragment. Pure; any thread.
#pragma once

#include "foundation/str.h"

// CR, LF and the pairs CR LF, LF CR, CR CR, LF LF become "<br>" and a line
// feed; a space at the start of a line (after a break, or at the start)
// becomes "&nbsp;", other spaces stay; "<", ">" and "&" become "&#60;",
// "&#62;" and "&#38;"; every other byte is copied.
str html_escape(const str& text);

// Every double quote, "<", ">", "&" and single quote becomes "&#34;",
// "&#60;", "&#62;", "&#38;", "&#39;"; every other byte is copied.
str attribute_escape(const str& text);
