// The call trace e-mail: a message about one finished call, sent to an
// account that asked for one after every call.
#pragma once

// Composes the trace e-mail of the cdr row for the account (a users row) and
// sends it. Caller holds ctrl_run_mutex.
void send_trace_email(int cdr_row, int account);

// The account's most recent call: the highest cdr row placed by it (fu) or
// the highest received (tu); of both, the placed one only when its start is
// strictly later. 0 when none. Caller holds ctrl_run_mutex.
int last_cdr_of_account(int account);

// The trace e-mail of the account's most recent call; false (nothing sent)
// when the account has no call record. Caller holds ctrl_run_mutex.
bool send_call_trace_email(int account);
