// Client matter codes of calls.
#pragma once

#include "foundation/str.h"

// True when the code can become part of a recording's file name: 1 to 32
// characters, each a letter, a digit, "-" or "_".
bool client_matter_code_valid(const str& code);

// Stores the code on the call (its primary row) and gives its recording the
// final file name (ChangeRecordFilename with the first "%cmc%" of rec
// replaced; rec keeps the placeholder). A code that is not valid is logged
// and changes nothing. ctrl_run_mutex held.
void call_set_cmc(int row, const str& code);

// Gives the call a code by the rule: "A" and a width, the domain's last_cmc
// plus one with at least that many digits (stored at once); "R" and a
// width, random digits not used as cmc in the domain's address book (the
// last of 20 draws when all are); widths above 32 count as 32. Returns the
// code, empty for an empty or unknown rule. ctrl_run_mutex held.
str assign_call_cmc(int row, int domain, const str& rule);

// The address-book row of the call's caller (a From with user=phone and a
// user part) in the account's book (0: the domain's): an existing entry as
// it is, else a new one with the global number, the number as received and
// the expiry date YYYYMMDD of now plus the days in the system's zone (empty
// for 0 days). 0 when the caller is no telephone number.
int adrbook_add_caller(int row, int account, int domain, int days);
