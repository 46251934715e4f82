// Prepaid credit of accounts and the reservation of credit for charged legs
// that have been placed but not answered.
//
// A pool is the credit that pays for an account: its own users.credit, or
// its domain's domains.credit when its own is empty (an empty text counts as
// 0). The reservations live in memory only: one entry per placed charged
// leg (its key, the calling leg's key, the pool and the amount). An entry
// whose leg row is gone is dropped where it is met.
// Everything here: application threads, ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

// Whether the account's pool, less the pool's reservations, covers the
// amount (the difference is not negative).
bool credit_sufficient(int account, const str& amount);
// Subtracts the amount from the column the account's pool was read from and
// saves that row once (its row file replaced). Account 0 does nothing.
void credit_debit(int account, const str& amount);
// Reserves the amount in the account's pool for the leg (its key) of the
// call (the calling leg's key). The caller has tested credit_sufficient.
void credit_reserve(int account, const str& leg_key, const str& call_key,
                    const str& amount);
// Drops the reservation of the leg; nothing when it has none.
void credit_release_leg(const str& leg_key);
// Drops every reservation of the call's legs (entries whose call key or leg
// key is the key).
void credit_release_call(const str& key);
// The number of live reservations (entries whose leg row still exists).
int credit_reservation_count();
// Forgets every reservation (tests).
void credit_reservations_clear();
