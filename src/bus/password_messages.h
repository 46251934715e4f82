// Password commands of the application to the server core.
#pragma once

#include "foundation/str.h"

// Core handler, a stand-in until it is built: drops its message
// (srv_soap_dispatch, SIP work-queue thread, srv_run_mutex held).
void soap_send_password(const str& content);

// SetPassword: ID (the registration binding's Call-ID) and Password, both
// escaped and always written. Any application thread.
void send_set_password(const str& id, const str& password);
