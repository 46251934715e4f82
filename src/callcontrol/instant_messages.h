// Instant messages relayed between the phones of two accounts.
#pragma once

#include "foundation/str.h"

// Sends the message to every plain registration (REGISTER binding) of the
// receiving account through one SendMessage: From and To are the two
// accounts' name-addr texts, the Call-ID 8 random [0-9a-z] (getrandom) and
// "@pbx", a non-empty subject the header "Subject". Returns the number of
// registrations addressed; the command is posted also for none. Caller
// holds ctrl_run_mutex.
int send_instant_message(int from_account, int to_account, const str& body,
                         const str& type, const str& subject);
