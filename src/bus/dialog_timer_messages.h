// Named dialog timers that the application keeps on a call leg's port.
#pragma once

#include "foundation/str.h"

// ---- application builders (any application thread; send_to_srv) ---------

// SetDialogTimeout: CallID, Arg1 (the timer name), Arg2 (the companion
// text, also when empty), both escaped, then Expires (the delay in ms as
// the caller wrote it) only when that text is not empty. Without Expires
// the core cancels the named timer.
void send_set_dialog_timeout(const str& call_id, const str& expires,
                             const str& timer_name, const str& timer_text);
// ClearDialogTimeout: CallID; the core cancels every named timer of the leg.
void send_clear_dialog_timeout(const str& call_id);

// ---- core builder (SIP work-queue thread; send_to_ctrl) ------------------

// DialogTimoutReport: Call-ID, Arg1 and Arg2, escaped; a named timer of the
// leg ran out.
void soap_dialog_timeout_report(const str& call_id, const str& timer_name,
                                const str& timer_text);
