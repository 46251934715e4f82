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
