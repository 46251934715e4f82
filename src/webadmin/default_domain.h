// Loading a configuration document from an address, as a configuration
// message asks.
#pragma once

#include "foundation/str.h"

// Starts an HTTP GET of the address whose reply config_load_response
// applies as a configuration document, and returns at once. The address
// must be an http or https URL (callers check it). Caller holds
// ctrl_run_mutex.
void create_default_domain(const str& address);
