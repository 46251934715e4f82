// Bodies of the SOAP requests to outside application servers, each wrapped
// in the bus envelope. Pure functions.
#pragma once

#include "foundation/str.h"

// IVRInput: CallID, Output, From, To, IpAdr, each escaped and always
// written.
str soap_ivr_input(const str& call_id, const str& output, const str& from,
                   const str& to, const str& source);
