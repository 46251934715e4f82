// The domain's mailbox prefix. ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

// When the domain's mb_prefix is not empty and the number starts with it:
// the extension named by the rest in the domain when its mailbox is
// enabled, else 0. With an external voicemail (domains.voicemail) the prefix
// is ignored (logged at category 3, level 7) and 0 returned.
int strip_mailbox_prefix(int domain, const str& number);

// False for no account (0); else true unless the account's extension
// setting mb_enable is "false" or "orbit".
bool account_mailbox_enabled(int account);
