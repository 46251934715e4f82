// Call records that could not be written (a full disk, a folder gone) wait
// here in memory, in the order they were made, and are written when the
// disk takes them again: each cdr row file and each line of a file
// destination exactly once. At most cdr_queue_limit wait; one more is lost
// with a level-0 line (at most one a minute). Everything runs with
// ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

constexpr int cdr_queue_limit = 10000;

// Stores the cdr row's file (table::save_row with notify), or queues the
// row when that fails or records already wait.
void cdr_queue_save_row(int row);

// Appends the line to the file of a file destination, or queues it when
// that fails or lines already wait. False when the line is lost (the queue
// is full).
bool cdr_queue_append(const str& file, const str& line);

// Writes what waits, oldest first, up to the first that still fails.
// Called with each new record and once a second by the main loop.
void cdr_queue_flush();

// Records waiting.
int cdr_queue_size();

// Forgets every waiting record. For tests.
void cdr_queue_clear();
