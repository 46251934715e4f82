// The templates of the e-mails. Caller holds ctrl_run_mutex.
#pragma once

#include "foundation/str.h"

// The template text of that name for the domain row (0: the global one),
// else the built-in file of that name, else the empty text.
str get_email_template(int domain, const str& name);
