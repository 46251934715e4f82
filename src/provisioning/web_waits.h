// Wakes the web pages that wait (long polls) for a change of an account's
// state or of any call state. Callers hold ctrl_run_mutex.
#pragma once

// The pages waiting for the account (a users row).
void notify_state_change(int account);
// The pages waiting for call states.
void notify_call_state_change();
