// Escaping of text for page output.
#pragma once

#include "foundation/form_data.h"  // url_encode
#include "foundation/str.h"

// CR, LF and the pairs CR LF, LF CR, CR CR, LF LF become "<br>" and a line
// feed; a space at the start of a line (after a break, or at the start)
// becomes "&nbsp;", other spaces stay; "<", ">" and "&" become "&#60;",
// "&#62;" and "&#38;"; every other byte is copied. Pure; any thread.
str html_escape(const str& text);

// Every double quote, "<", ">", "&" and single quote becomes "&#34;",
// "&#60;", "&#62;", "&#38;", "&#39;"; every other byte is copied.
str attribute_escape(const str& text);
// A backslash before every double quote and every backslash.
str backslash_escape(const str& text);
