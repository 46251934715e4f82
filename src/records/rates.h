// Rates of trunks: rows of table rates (trunk, name, prefix, price, period,
// upfront), their CSV form and the lookup of a dialled number's rate. A
// trunk is its trunks row number, compared with the trunk column as decimal
// text. ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

// The trunk's rates as CSV text in ascending row order, one line each ended
// by CR LF: name, prefix and price (each quoted by csv_quote with ","), then
// the period when the period or the upfront is not empty, then the upfront
// when it is not empty. Empty when the trunk has none.
str rates_export_csv(int trunk);
// Deletes every rates row of the trunk (files included).
void rates_clear(int trunk);
// Adds one rates row of the trunk for every valid line of the CSV text
// (fields name, prefix, price, period, upfront; the last two may be missing
// or empty). A line is skipped unless its prefix is a number, "+" and a
// number, or "*", and its price is a money amount ("0.5", not ".5" or "5.";
// at most nine fraction digits); a non-empty upfront must be one too. A
// name or period holding a line break is skipped (the export could not
// write it back).
// Existing rows stay; each new row is written to disk once.
void rates_import_csv(int trunk, const str& text);
// True when at least one rates row belongs to the trunk.
bool rates_enabled(int trunk);
// The rates row of the trunk for a dialled number: the longest leading part
// of the number that equals a row's prefix, else the trunk's "*" row; 0 when
// none.
int rate_lookup(int trunk, const str& number);
