// Messages of the bus that serve the system as a whole.
#pragma once

#include "foundation/str.h"

// Builds Reset (an element without children) and posts it to the server
// core with send_to_srv; the core then empties its run-time state.
void send_reset();

// Core handler of Reset: empties the core's run-time state. Takes no
// argument; SIP work-queue thread, srv_run_mutex held.
void soap_reset();
// Core handler of DNSRequest (raw content of the element).
void soap_dns_request(const str& content);
