// The SOAP (and CSTA) endpoint of the web server.
#pragma once

#include "foundation/str.h"

// Handles one SOAP request text. The caller presets status 200 and empty
// reason and response; the handler sets the status code, the reason text and
// the response envelope. Caller holds ctrl_run_mutex.
void soap_http_request(const str& body, int& status, str& reason,
                       str& response);
