// The big locks of the two halves.
#pragma once

#include "foundation/mutex.h"

// Held by every thread of the server core while it works; taken before any
// leaf lock (settings_mutex, log_mutex, ...). The core never takes
// ctrl_run_mutex.
extern mutex srv_run_mutex;

// The big lock of the application half: held by every application thread
// while it works (tables, calls, services); taken before srv_run_mutex and
// every leaf lock.
extern mutex ctrl_run_mutex;
