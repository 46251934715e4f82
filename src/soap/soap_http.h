// The SOAP endpoint: one request body from a trusted peer (or the body of an
// AJAX "csta" command) handed to the operations it names.
#pragma once

#include "foundation/str.h"

struct http_session;

// Handles one SOAP request text. The caller presets status 200 and empty
// reason and response. A body with a document type declaration or elements
// nested deeper than soap_max_depth gets 400 "Bad Request" and nothing runs;
// a root that is no envelope gets 500 "Not Implemented"; otherwise every
// recognised request of the Body runs in order and the outputs hold what the
// last one left (untouched when none is recognised). session is the web
// session of an AJAX "csta" request (null for a SOAP post); only the CSTA
// operations see it. Keeps no state. Caller holds ctrl_run_mutex.
void soap_http_request(const str& body, int& status, str& reason, str& response,
                       http_session* session);
