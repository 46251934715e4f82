// The credentials that meet a caller or registrant that is no account, so
// that the core challenges it exactly as it challenges an extension and
// refuses every answer as a wrong password: the answers then do not tell
// which accounts exist.
#pragma once

#include "foundation/str.h"

// 32 hexadecimal digits from getrandom, drawn once per process; no client
// can know them. Never logged or shown.
const str& unknown_account_password();
