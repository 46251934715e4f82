// CSTA call control reached through the SOAP endpoint and the AJAX "csta"
// command. Each operation takes the request element's content as received
// and sets the status code, reason text and response text; session is the
// web session of an AJAX request (null for a SOAP post), for the check that
// a user controls only its own calls. Caller holds ctrl_run_mutex.
#pragma once

#include "foundation/str.h"

struct http_session;

void csta_make_call(const str& content, int& status, str& reason, str& response,
                    http_session* session);
// invoke_id: the Header's "invokeID" read before the request (may be empty).
void csta_clear_call(const str& invoke_id, const str& content, int& status,
                     str& reason, str& response, http_session* session);
void csta_directed_pickup(const str& content, int& status, str& reason,
                          str& response, http_session* session);
