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
// and Id (escaped) each only when not empty, and Privacy "true" only when
// the flag is set.
void soap_get_dialog_state(const str& call_id, const str& from, const str& to,
                           const str& uri, const str& trunk,
                           const str& replaces, int codec, const str& identity,
                           const str& registration, bool privacy,
                           const str& transport);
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

// ---- core handler (SIP work-queue thread, srv_run_mutex held) --------------

// SetDialogState, on the port of CallID: none and a code up to 299 logs
// "Not setting dialog state of non-existing call port (call-id=%s)"
// (category 0, level 5), a larger code is dropped silently; a port without
// a route set is freed; otherwise the port (set up again when it is free)
// is taken over by the application, gets the prompt list, the conference
// (ConfDest as a number, 0 when empty), the DTMF, loop and alert flags
// ("true" in any case), the picture when Picture is not empty, then the SIP
// state (which replays the requests held for it) and its media start.
void soap_set_dialog_state(const str& content);
