// The lamps last announced to the dialog watchers of each account (table
// lamps, in memory): one row per dialog record in list order. Callers hold
// ctrl_run_mutex.
#pragma once

#include "provisioning/dialog_records.h"

// True when the account's lamps rows equal the list record by record in
// lamp word, from and to (and an empty number); direction, call id and call
// row are not compared.
bool lamps_match(const dialog_list& list, int account);
// Replaces the account's lamps rows by the list.
void lamps_store(const dialog_list& list, int account);
// Deletes the account's lamps rows.
void lamps_clear(int account);
