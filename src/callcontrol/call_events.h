// Dispatch of the core's call events to the service that handles each call.
// Every entry runs on the application event thread holding ctrl_run_mutex
// and finds the call by the leg key (the calls column id); a key without a
// row is logged by the entry itself.
#pragma once

#include "callcontrol/call_event_records.h"
#include "callcontrol/calls.h"
#include "foundation/str.h"

// The far end, or the core, ended the leg.
void handle_hangup(const str& call_id);
// The leg's play list played to its end.
void handle_media_eof(const str& call_id);
// A digit on the leg.
void handle_dtmf(const dtmf_info& info);
// Hold or resume of the leg by its audio direction word.
void handle_hold(const hold_info& info);
// The phone asks to switch the call's recording "on" or "off" (the value as
// it came).
void handle_record(const str& call_id, const str& state);
// A named dialog timer of the leg ran out (it may have just been cancelled
// or re-armed: the report can cross the command).
void handle_timeout(const timeout_info& info);
// A response to an INVITE of the leg (DialogResponse), or one that call
// control makes up itself, handed to the service of the call.
void handle_call_response(const call_event& event);

// True when the domain (domains row) has an in-call code that starts
// recording: joins then watch the DTMF of the extensions' legs.
bool domain_has_record_code(int domain);
