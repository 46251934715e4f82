// Do-not-disturb of an extension and the pending callback requests between
// two accounts (the autocallback table, kept only in memory: fuser the
// waiting extension or empty for an outside caller, tuser the called
// account, both decimal). ctrl_run_mutex held.
#pragma once

// True when the account's extension setting dnd is exactly "true" and, when
// other is not 0, the account's own disturb list does not admit other
// (account_in_list with the column disturb).
bool account_is_dnd(int account, int other);

// Deletes the autocallback rows with tuser a and fuser b and those with
// tuser b and fuser a: the two parties have reached each other. Accounts
// of 0 delete nothing.
void delete_auto_callbacks_between(int a, int b);

// An account has just become idle: starts the first pending callback that
// can start now, the account's own as the called party (its waiting party
// without a call) before one it waits for (a busy callback whose called
// account has no call). At most one per check.
void check_auto_callback(int account);
// Places the callback of the autocallback row as a camp-on call of the
// caller service to the waiting party, deleting the row (and, for a waiting
// extension, the rows between the two parties). A waiting extension on
// do-not-disturb for the called account, or without a registration of its
// forwarding account, keeps the row and gets no call.
void start_auto_callback(int row);
