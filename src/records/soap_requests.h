// Bodies of the SOAP requests to outside application servers, each wrapped
// in the bus envelope. Pure functions.
#pragma once

#include <vector>

#include "callcontrol/acd_queue_call.h"
#include "foundation/str.h"

// IVRInput: CallID, Output, From, To, IpAdr, each escaped and always
// written.
str soap_ivr_input(const str& call_id, const str& output, const str& from,
                   const str& to, const str& source);

// ACDWelcome: Queue (the queue's SIP URI), then per call CallID, From, To,
// Duration (whole seconds waited), State, and Extension and Agent when not
// empty; every text escaped.
str soap_acd_welcome(const str& queue,
                     const std::vector<acd_queue_call>& calls);
