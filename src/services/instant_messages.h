// Instant messages for the web pages that wait for them.
#pragma once

#include "foundation/str.h"

// Hands the message to every waiter of the account (a later message
// replaces one not yet fetched); a message without a waiter is not kept.
// Caller holds ctrl_run_mutex.
void deliver_instant_message(int account, const str& text);
