// The object report: one line per counter ("name: count" and CR LF), shown
// by the status page. The process registers the counters of every subsystem
// at start-up; each count function takes the lock that guards its container
// itself.
#pragma once

#include "foundation/str.h"

// Appends a line to the report: the label (static text, not copied; written
// before ": ") and the function that counts. Registration happens at
// start-up, on the main thread, before the worker threads run.
void object_report_add(const char* label, int (*count)());

// Removes every line (tests).
void object_report_clear();

// One line per registered counter in registration order, each "label: %d"
// followed by CR LF. The caller may hold ctrl_run_mutex; a count function may
// take srv_run_mutex or a leaf lock.
str object_report();
