// The credential of a click-to-dial request made without a session. Pure;
// any thread.
#pragma once

#include "foundation/str.h"

// The credential the request presents for the extension address user:
// with an Authorization header (has_header), the base64 of its second
// blank-separated word decoded, "name:password"; a name without a domain
// part stands for user when the system has one domain (domain_count 1) and
// it equals user up to its "@", and the credential is then user, ":" and
// the password. Without the header the argument auth as it is.
str click_to_dial_credential(bool has_header, const str& header_value,
                             const str& auth, const str& user,
                             int domain_count);
