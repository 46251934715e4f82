// Putting two call legs together in the core and in the calls table:
// joining media, settling a forked call when one fork answers, pickup, a
// new leg replacing an old one and taking over its service for a transfer.
// The bus commands leave in the order each function lists. Runs on
// application threads holding ctrl_run_mutex; the rows are assumed to exist
// (a missing row reads as empty columns).
#pragma once

#include "foundation/str.h"

// Joins the media of two legs by key: music on hold off for the second leg,
// then the first; with answer, both answered (SetDialogState 200 "Ok"),
// second then first; then ConnectCalls naming the second key first. DTMF
// analysis is off for the second leg and as given for the first; when the
// first leg's domain has a recording start code, it is on exactly for the
// legs that belong to an extension.
void connect_calls(const str& first, const str& second, bool answer,
                   bool analyse);

// One fork of a ringing call answered: the answering row's extension loses
// its call_return setting, the primary becomes "connected", its dialog timer
// is cleared, every other fork ends with 1487 "Request Terminated", and the
// primary and the answering leg are joined and answered.
void call_answered(int primary_row, const str& primary_key, int answering_row,
                   const str& answering_key, bool analyse);

// The picking row P takes the call of the picked row Q: both answered and
// joined, P becomes a secondary leg of Q without a service, Q the
// "connected" primary, Q's queue, hunt group or attendant is told, and P's
// phone is shown Q's party (SetDialogCID). A picked call without a service
// (a parked one) starts its talk time.
void pickup_call(int picking_row, int picked_row);

// The new row stands in for the old one in its call (a Replaces request):
// service and statistics columns copied when the old one was primary, the
// partner re-pointed, the old leg ended with 487, the partner and the new
// leg joined, the call "connected".
void replace_call(int old_row, int new_row, bool answer);

// The new row takes over the old one's legs, media state (MoveIVR) and
// service columns for a transfer; the state is copied without notification;
// the old leg ends with 487.
void call_take_over(int old_row, int new_row);
