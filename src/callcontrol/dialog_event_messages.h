// Dialog event messages of the bus: the application's half. Every handler
// takes the raw content of its message element and runs on the application
// event thread holding ctrl_run_mutex; none refuses a message (a missing
// child reads as empty).
#pragma once

#include "foundation/str.h"

// Call-ID to handle_hangup (Method is not used).
void on_dialog_hangup(const str& content);
// The application's safety net when the core released the leg's port: a
// calls row still named by Call-ID is logged "Terminating call %s"
// (category 1, level 5), deleted, and the CO line bound to it freed; no row,
// nothing at all.
void on_dialog_end(const str& content);
// Call-ID to handle_media_eof (File is not used).
void on_dialog_eof(const str& content);
// Report into stat0 of the leg's own row when it is a primary leg, else
// into stat1 of its primary's row (nothing when that row is gone or the leg
// has no row).
void on_jitter_report(const str& content);
// Call-ID and DTMF to handle_dtmf.
void on_dialog_dtmf(const str& content);
// Call-ID and State to handle_hold.
void on_dialog_hold(const str& content);
// Call-ID and State to handle_record.
void on_dialog_rec(const str& content);
// Cmc to call_set_cmc with the primary row of the leg; nothing when the
// leg or its primary has no row. A code that is not 1 to 32 letters,
// digits, "-" or "_" is dropped with a line (category 3, level 4).
void on_cmc(const str& content);
// Call-ID, ReferTo and ReferredBy to handle_refer.
void on_dialog_refer(const str& content);
// DialogTimoutReport: Call-ID, Arg1 and Arg2 to handle_timeout.
void on_dialog_timeout_report(const str& content);

// Puts these handlers into the application's dispatch table (start-up,
// before the threads run).
void set_dialog_event_handlers();
