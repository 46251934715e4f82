// Requests that the application has the core send inside or outside a dialog.
#pragma once

#include "foundation/str.h"

// Application builder: MoveIVR with From and To, the keys of the leg whose
// media state (playback, music on hold, recordings, conference, named
// timers) the new leg takes over after a transfer.
void send_move_ivr(const str& from, const str& to);

// Core handlers: each takes the raw content of its message element from
// srv_soap_dispatch and runs on the SIP work-queue thread under
// srv_run_mutex.
void soap_send_refer(const str& content);
void soap_send_reinvite(const str& content);
void soap_send_notify(const str& content);
void soap_send_message(const str& content);
void soap_move_ivr(const str& content);
void soap_send_aoc(const str& content);
