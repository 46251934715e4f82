// The call port that a bus command names by a leg key.
#pragma once

#include "foundation/str.h"

// call_port_find with the text before the first "#" of the key and the text
// after it; -1 when no port is registered under them. srv_run_mutex held.
int leg_port(const str& key);
