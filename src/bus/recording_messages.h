// Recording and file commands of the application.
#pragma once

#include "foundation/str.h"

// Core handlers: each takes the raw content of its message element from
// srv_soap_dispatch and runs on the SIP work-queue thread under
// srv_run_mutex.
void soap_delete_file(const str& content);
void soap_fax_detection(const str& content);
void soap_set_recording(const str& content);
void soap_change_record_filename(const str& content);
