// Registration messages between the application and the server core.
#pragma once

#include "foundation/str.h"

// Core handlers: each takes the raw content of its message element from
// srv_soap_dispatch and runs on the SIP work-queue thread under
// srv_run_mutex.
void soap_set_register_policy(const str& content);
void soap_register_response(const str& content);

// Core builder: posts RegisterExpires with the Call-ID (escaped) in its
// Call-ID child, telling the application that the binding is gone.
void soap_register_expires(const str& call_id);
