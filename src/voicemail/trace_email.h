// The call trace e-mail: a message about one finished call, sent to an
// account that asked for one after every call.
#pragma once

// Composes the trace e-mail of the cdr row for the account (a users row) and
// sends it. Caller holds ctrl_run_mutex.
void send_trace_email(int cdr_row, int account);
