// The template expander of the web pages.
#pragma once

#include "foundation/str.h"

class http_request;

// Expands the page text `content` of the web file `name` into
// request.output. Stops when request.status is no longer 200.
void expand_template(http_request& request, const str& content,
                     const str& name);
