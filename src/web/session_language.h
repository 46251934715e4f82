// Words of the pages in the language of the request's web session.
#pragma once

#include "foundation/str.h"

class http_request;

// The dictionary entry of `item` in section `page` (lookup_dictionary) in
// the language of session variable "langsel" (created when missing), "en"
// when it is empty or the request has no session. Caller holds
// ctrl_run_mutex.
str translate_for_session(http_request& request, const str& page,
                          const str& item);

// Without a session: whether `language` is "en". With one: whether
// "langsel" equals it, or "langsel" is empty and it is "en".
bool session_language_is(http_request& request, const str& language);
