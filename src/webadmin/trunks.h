// The application side of trunks: the server core's copy of every trunk,
// and the status the core reports back. Everything runs under
// ctrl_run_mutex (start_trunks takes it itself).
#pragma once

#include "foundation/str.h"

class table;

// Sends SetupTrunk for the trunks row: its columns (no account for a
// "gateway"), the domain's names, the DID list (the names of the domain's
// aliases, only those beginning with "+" when the domain has a country code;
// sorted, each once), the domain's area and country code (one leading "0"
// dropped from the area code) and the STUN server when set.
void setup_trunk(int row);

// The names of the domain's domain_alias rows in row order, joined by blanks.
str domain_names_text(int domain);

// The change callback of trunks: DeleteTrunk for a row whose name is empty
// (a deleted row too), else setup_trunk.
void trunk_changed(table& t, int row);

// TrunkStatus from the core: a new status text is logged ("Trunk status %s",
// category 8, level 2), stored in status and minor with one save that runs
// no callback, and mailed when the row's send_email is "true"; a new minor
// text alone is stored silently. An unknown row does nothing.
void on_trunk_status(const str& content);
// Installs on_trunk_status as the application's TrunkStatus handler.
// Start-up, before the worker threads run.
void set_trunk_status_handler();
