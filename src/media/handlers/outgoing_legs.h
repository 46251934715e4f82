// Steps shared by the legs the core places for the application: StartDialog
// legs and SIP recording legs. SIP work-queue thread, srv_run_mutex held.
#pragma once

#include "sip/name_addr.h"

class call_port;

// The URI and display name of an address; its tag and other header
// parameters are not taken.
name_addr address_only(const name_addr& given);
// A set-up port becomes a leg the application drives: state known, no
// recordings, no conference, no digit, loop or end-of-list reports.
void prepare_outgoing_leg(call_port& port);
