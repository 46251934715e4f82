// Password commands of the application to the server core.
#pragma once

#include "foundation/str.h"

// Core handlers: each takes the raw content of its message element from
// srv_soap_dispatch and runs on the SIP work-queue thread under
// srv_run_mutex. soap_set_password: the binding of ID takes Password as the
// password its digest test uses; an ID without a binding is ignored.
void soap_send_password(const str& content);
void soap_set_password(const str& content);

// SetPassword: ID (the registration binding's Call-ID) and Password, both
// escaped and always written. Any application thread.
void send_set_password(const str& id, const str& password);
