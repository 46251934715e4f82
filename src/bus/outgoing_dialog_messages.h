// Commands of the application that start and shape outgoing call legs.
#pragma once

#include "foundation/str.h"

// Core handlers: each takes the raw content of its message element from
// srv_soap_dispatch and runs on the SIP work-queue thread under
// srv_run_mutex.
void soap_start_dialog(const str& content);
void soap_set_codecs(const str& content);
void soap_set_dialog_cid(const str& content);
