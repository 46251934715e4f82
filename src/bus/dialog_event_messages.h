// Dialog event messages of the server core to the application.
#pragma once

#include "foundation/str.h"

// Core builders: each posts one message about the leg with that key to the
// application (send_to_ctrl). Any core thread.

// DialogHangup: the leg ended; the method is "BYE", "CANCEL", "INVITE" or
// empty (a media time-out, the maximum duration, a monitored call ended).
void soap_dialog_hangup(const str& call_id, const str& method);
// DialogEND: the call port of the leg was released.
void soap_dialog_end(const str& call_id);

// TAPI: the request of a TAPI client in its "x-tapi" subscription dialog;
// Call-ID and State (the request's first body), both escaped.
void soap_tapi(const str& call_id, const str& body);
// DialogDTMF: a digit received on the leg (a character).
void soap_dialog_dtmf(const str& call_id, const str& digit);
// JitterReport: the playout depth text of the leg.
void soap_jitter_report(const str& call_id, const str& report);
