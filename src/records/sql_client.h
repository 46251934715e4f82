// The SQL client thread: the call records sent to a database server.
#pragma once

// Body of the SQL client thread: sends the queued statements one at a time.
// Never returns.
void sql_client_run();
