// The response texts of CSTA call control: one line each, the XML
// declaration, the envelope with the SOAP 1.1 and ECMA-323 edition 4
// namespaces, CR LF at the end. The values are escaped (xml_escape), so an
// echoed device text cannot break the document. No state, no lock.
#pragma once

#include "foundation/str.h"

// MakeCallResponse: callingDevice holding the call id and the device id.
str csta_make_call_response(const str& call_id, const str& device_id);
// An empty ClearCallResponse.
str csta_clear_call_response();
// An empty DirectedPickupCallResponse.
str csta_pickup_response();
// The SOAP fault "Client" / "CSTA Error" whose CSTAErrorCode holds the error
// value in its operation element.
str csta_error_response(const str& error);
