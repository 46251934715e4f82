// The request table of the SOAP endpoint: each request element's local name
// with the operation that serves it.
#pragma once

#include "foundation/str.h"

struct http_session;

// An administration request: takes the element's content as received and
// returns the whole response text (answered 200 "Ok").
typedef str (*soap_admin_operation)(const str& content);
// A CSTA request: sets the three outputs itself.
typedef void (*soap_csta_operation)(const str& invoke_id, const str& content,
                                    int& status, str& reason, str& response,
                                    http_session* session);

struct soap_request_row {
  const char* name;            // local name, matched without case
  soap_admin_operation admin;  // set for an administration request
  soap_csta_operation csta;    // set for a CSTA request
};

// The rows in the order in which names are tested; each has exactly one
// operation.
extern const soap_request_row soap_request_rows[];
extern const int soap_request_row_count;

// The row whose name equals the local name in any case; null when none.
const soap_request_row* soap_request_for(const str& local_name);
