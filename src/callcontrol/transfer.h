// Transfer requests of a call: REFER of a phone, ReferCall of the SOAP API.
#pragma once

#include "callcontrol/call_event_records.h"

// The REFER of the leg (refer_to an address in angle brackets or a bare
// URI): with a Replaces header naming another call of the same extension
// (or trunk that may redirect), the remaining parties of both calls are
// joined; a target starting with the domain's park code parks the
// remaining party on the orbit; any other target routes the remaining
// party as the transferring extension's call. A REFER that cannot be
// carried out (no usable target, nothing left to transfer, a trunk that
// may not redirect) changes nothing.
//
// Decides what the transfer means for the calls table (transfer, Replaces,
// park, redirect); logs when the leg has no row. ctrl_run_mutex held.
void handle_refer(const refer_info& info);

// Music on hold for a call just parked (by REFER or by star code): SetMohFile
// to the call's key with the domain's music (moh_file_for) at full level and
// the usual fade step. Takes the call's row; sends nothing for a row without
// a key. ctrl_run_mutex held.
void send_park_music(int row);

// The text with control bytes (below 0x20 and 0x7f) written as "%XX", for
// log lines built from request texts.
str log_safe_text(const str& text);
