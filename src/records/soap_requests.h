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

// CallingCardLogin: CallID, UniqueID, Account, From, To, each escaped and
// always written.
str soap_calling_card_login(const str& call_id, const str& unique_id,
                            const str& account, const str& from, const str& to);
// CallingCardCredit: CallID, UniqueID, Account, From, To, Destination
// (always), then Parameter1 to Parameter3 (each only when not empty); every
// text escaped.
str soap_calling_card_credit(const str& call_id, const str& unique_id,
                             const str& account, const str& destination,
                             const str& from, const str& to,
                             const str& parameter1, const str& parameter2,
                             const str& parameter3);
// CallingCardCDR: CallID, UniqueID, From, To, Destination (always,
// escaped), then Duration (only when not empty).
str soap_calling_card_cdr(const str& call_id, const str& unique_id,
                          const str& destination, const str& from,
                          const str& to, const str& duration);
