// Escaping of text for page output.
#pragma once

#include "foundation/form_data.h"  // url_encode
#include "foundation/html_text.h"  // html_escape, attribute_escape
#include "foundation/str.h"

// A backslash before every double quote and every backslash.
str backslash_escape(const str& text);
