// Named dialog timers that the application keeps on a call leg.
#pragma once

#include "foundation/str.h"

// Core handlers: each takes the raw content of its message element from
// srv_soap_dispatch and runs on the SIP work-queue thread under
// srv_run_mutex.
void soap_set_dialog_timeout(const str& content);
void soap_clear_dialog_timeout(const str& content);
