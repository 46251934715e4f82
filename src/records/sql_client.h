// The SQL client thread: the call records sent to a database server.
#pragma once

#include "foundation/str.h"

// Body of the SQL client thread: sends the queued statements one at a time.
// Never returns.
void sql_client_run();

// Queues one statement for the server at address (host ":" port); the tag is
// the caller's. Caller holds ctrl_run_mutex.
void sql_enqueue(const str& tag, const str& address, const str& statement);
