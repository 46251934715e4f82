// The application's half of the incoming-call messages: GetDialogPolicy,
// GetDialogState and DialogResponse read into call control's records and
// handed to call control. Application event thread, ctrl_run_mutex held;
// the handlers log and send nothing themselves.
#pragma once

#include "callcontrol/calls.h"
#include "callcontrol/new_calls.h"
#include "foundation/str.h"

// The records as the messages carry them (children matched exactly, the
// later of two equal children kept, unknown ones passed over, absent ones
// empty). Privacy and HasSdp are true only for exactly "true"; CSeq reads
// as unsigned and Code as signed decimal. Pure.
dialog_policy_info read_get_dialog_policy(const str& content);
new_call_info read_get_dialog_state(const str& content);
call_event read_dialog_response(const str& content);

// GetDialogPolicy to check_call_authentication.
void on_get_dialog_policy(const str& content);
// GetDialogState to handle_new_call.
void on_get_dialog_state(const str& content);
// DialogResponse to handle_call_response.
void on_dialog_response(const str& content);

// Puts the three handlers into the application's dispatch table (start-up,
// before the threads run).
void set_incoming_call_handlers();
