// Monotonic stamps of the calls table's rows, kept beside the wall-clock
// texts the rows show (start, state since, hold since): ages and durations
// are measured on them, so that a wall clock set forward or back neither
// ends running calls as stale nor bills the jump as talk or hold time.
// Stamps belong to the call whose id the row held when they were taken; a
// row reused for another call has none until marked. Under ctrl_run_mutex,
// as the calls table.
#pragma once

#include <cstdint>

#include "foundation/clock.h"
#include "foundation/str.h"

enum class call_period { start, state, hold };

// The row's call (its col_id set) was created now: its age counts from
// here, its periods are forgotten.
void call_clock_start(int row);
// Milliseconds since the row's call was created (or its start marked); -1
// when not known.
int64_t call_clock_age_ms(int row);
// A period of the row begins now: its age (start, as when the row's record
// was written and the call lives on), its statistics state, its hold.
void call_clock_mark(int row, call_period period);
// The period ended: its mark is forgotten.
void call_clock_unmark(int row, call_period period);
// The stamps of from_row now belong to to_row's call (a call replaced).
void call_clock_copy(int to_row, int from_row);
// Milliseconds since the period's mark; without a mark, the difference of
// the low 32 bits of now and the wall time text (the row's own column).
uint32_t call_clock_since_ms(int row, call_period period, const str& wall_text,
                             time_ms now);
// Forgets every row (tests).
void call_clock_clear();
