// Transfer requests of a call: REFER of a phone, ReferCall of the SOAP API.
#pragma once

#include "callcontrol/call_event_records.h"

// Decides what the transfer means for the calls table (transfer, Replaces,
// park, redirect); logs when the leg has no row. ctrl_run_mutex held.
void handle_refer(const refer_info& info);
