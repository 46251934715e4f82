// The big lock of the server core.
#pragma once

#include "foundation/mutex.h"

// Held by every thread of the server core while it works; taken before any
// leaf lock (settings_mutex, log_mutex, ...). The core never takes
// ctrl_run_mutex.
extern mutex srv_run_mutex;
