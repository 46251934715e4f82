// Rates of trunks and the money texts of prepaid credit ("i.f" decimals).
// ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

// The rates of a trunk as CSV text, one line per rate.
str rates_export_csv(int trunk);
// True when at least one rates row belongs to the trunk (trunks row).
bool rates_enabled(int trunk);
// The rates row of the trunk for a dialled number: the longest prefix of
// the number that has a row, else the trunk's "*" row; 0 when none.
int rate_lookup(int trunk, const str& number);
// Whether the account's credit (its own, else its domain's) covers the
// amount.
bool credit_sufficient(int account, const str& amount);
// The sum of two money texts.
str decimal_add(const str& a, const str& b);
// Whether money text a is less than b.
bool decimal_less(const str& a, const str& b);
