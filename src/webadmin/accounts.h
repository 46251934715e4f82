// Creation and re-naming of accounts.
#pragma once

#include <vector>

#include "foundation/str.h"
#include "web/http_session.h"

// Creates the account (session variable "id" 0 or empty) or renames the
// account "id", in the domain of session variable "domain". Each name goes
// through clean_phone_number (the name as given is kept as the alias's
// display); names that clean to nothing are skipped; the first remaining one
// becomes the primary alias. The type (a table name) is set when not empty.
// Refuses with result 0, a log line (category 0, level 5) and a session
// variable set to "true":
// - the domain's max_accounts (for type "extensions" also max_extensions) is
//   a number and the domain already has that many accounts (of that type):
//   "Create User: Domain %s does not permit more accounts" / "... more
//   extensions", no_more_accounts;
// - no name is left: "No username provided";
// - a name is held by another account ("+" numbers across all domains):
//   "Create User: The name %s is already in use", user_exists;
// - a "+" number on an existing account changed by anyone but the system
//   administrator that does not hold it yet: "No permission to setup %s",
//   user_exists.
// Nothing is written before all checks pass. A name that fails
// valid_account_name is logged ("Create User: Invalid username %s") and
// used. On success sets user_created and user_primary (the first name as
// given), re-links the domain's buttons, pushes the domain's trunks again and
// returns the users row. Caller holds ctrl_run_mutex.
int create_account(http_session& session, const std::vector<str>& names,
                   const str& type);
// create_account without its last three steps (the domain's index, button
// links and trunk push), for a batch of creations that ends with one
// finish_account_creation of the domain. Lookups by name work meanwhile; the
// domain's index lags until then.
int create_account_in_batch(http_session& session,
                            const std::vector<str>& names, const str& type);
void finish_account_creation(int domain);

// True for the tables whose rows are accounts that the forms and the import
// create (extensions, attendants, callingcards, hunts, hoots, srvflags,
// ivrnodes, acds, conferences).
bool account_table_type(const str& type);

// Deletes the account and what it owns: its registrations (as tuser and
// fuser), its first button profile, MAC bindings, address book, its
// per-type row with the audio files it names, its messages with their
// files, its users row and names; then rebuilds its domain's account index
// and button targets. Missing files and rows are skipped.
void delete_account(int account);
// Resets an extension: removes its recorded name, personal greetings and
// messages (rows and files) and its address book, and empties every column
// of its extensions row. Its names and number stay. An account of another
// type loses its messages and address book; no extensions row is touched.
void delete_account_messages(int account);
// Deletes one user_alias row. When it was the primary name the next name of
// the account becomes primary (and gives the account its domain); without
// one the account is deleted.
void delete_account_alias(int alias);
