// Incoming-call state messages: a new incoming leg announced to the
// application (GetDialogState), the one command that sets a leg's SIP state,
// prompts, conference and DTMF reporting (SetDialogState), and the
// responses to a leg's INVITEs (DialogResponse). None is answered as such.
#pragma once

#include "foundation/str.h"

// ---- core builders (the core thread that received the message,
// srv_run_mutex held; they only post) ----------------------------------------

// GetDialogState: Call-ID, From, To, URI (escaped), Transport (as is), Codec
// (signed decimal, -1 when none was chosen), then Trunk, Replaces, Identity
// and Id (escaped) each only when not empty, Privacy "true" only when the
// flag is set, and TrunkByDomain "true" only when the trunk took the request
// by its domain alone (trunk_by_domain_only).
void soap_get_dialog_state(const str& call_id, const str& from, const str& to,
                           const str& uri, const str& trunk,
                           const str& replaces, int codec, const str& identity,
                           const str& registration, bool privacy,
                           const str& transport, bool trunk_by_domain = false);
// DialogResponse: Call-ID (escaped), CSeq (unsigned decimal), Code (signed
// decimal), Method and State (as they are), Redirect and Explanation
// (escaped), HasSdp ("true"/"false"); every child always.
void soap_dialog_response(const str& call_id, int code, const str& reason,
                          unsigned cseq, const str& method, const str& state,
                          const str& redirect, bool has_sdp);

// ---- application builder (application event thread, ctrl_run_mutex) ------

// SetDialogState: CallID, PlayFile (audio_file_path of the list for this
// call, escaped, also when empty), PlayLoop, PlayAlert, ConfDest (escaped),
// AnalyseDTMF, StateCode (signed decimal), StateReason (escaped), and
// Picture (escaped) only when not empty. Logs "Play %s" (category 2, level
// 8) when the resolved list is not empty.
void send_set_dialog_state(const str& call_id, const str& files, bool loop,
                           bool alert, const str& conference, bool dtmf,
                           int code, const str& reason, const str& picture);
