// Dialog event messages of the server core to the application.
//
// Every builder writes one message about the leg with that key (Call-ID,
// "#", tag; the child Call-ID) and posts it with send_to_ctrl. They touch
// only ctrl_queue under its own lock, so any core thread may call them; none
// returns a result or fails. A text marked "as is" is one the core knows to
// hold no character that XML escapes (a method, a direction word, a digit).
#pragma once

#include "foundation/str.h"

// DialogHangup: the leg ended. Method, as is and always written: "BYE" or
// "CANCEL" when the far end ended it, "INVITE" when the core refused its
// offer with 415, empty when the core ended it itself (media time-out,
// maximum duration, end of a call the leg listened to).
void soap_dialog_hangup(const str& call_id, const str& method);
// DialogEND: the call port of the leg was released; the last message about
// the leg.
void soap_dialog_end(const str& call_id);
// DialogEOF: the play list (File, escaped) has played to its end.
void soap_dialog_eof(const str& call_id, const str& file);
// JitterReport: the statistics text of the leg (Report, escaped).
void soap_jitter_report(const str& call_id, const str& report);
// DialogDTMF: one digit received on the leg ("0" to "9", "*", "#", "R",
// "S", or "F" for a fax tone), as is.
void soap_dialog_dtmf(const str& call_id, const str& digit);
// DialogHold: the audio direction word after renegotiated media (State, as
// is): "sendrecv", "sendonly", "recvonly" or "inactive".
void soap_dialog_hold(const str& call_id, const str& direction);
// DialogRec: the value of a received INFO's "Record" header (State,
// escaped).
void soap_dialog_rec(const str& call_id, const str& value);
// CMC: the value of a received INFO's "X-ClientCode" header (Cmc, escaped).
void soap_cmc(const str& call_id, const str& code);
// DialogRefer: an accepted REFER's Refer-To and Referred-By values (ReferTo,
// ReferredBy, escaped; ReferredBy empty when the header was absent).
void soap_dialog_refer(const str& call_id, const str& refer_to,
                       const str& referred_by);
// TAPI: the request of a TAPI client in its "x-tapi" subscription dialog;
// Call-ID (the subscription's Call-ID) and State (the request's first
// body), both escaped.
void soap_tapi(const str& call_id, const str& body);
