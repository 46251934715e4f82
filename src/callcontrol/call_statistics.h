// The statistics clock of a call (waiting, ringing, talking, hold) and the
// hand-over of the finished call to the call records. Runs on application
// threads holding ctrl_run_mutex.
#pragma once

#include "foundation/str.h"

// The statistics states of a call: waiting "dw", ringing "dr", talking "dt".
extern const str stat_waiting;
extern const str stat_ringing;
extern const str stat_talking;

// Advances the statistics state of a primary row to "dw", "dr", "dt" or
// empty. A secondary row, or the state it already has, books nothing.
// Otherwise the milliseconds since ss are added to the column of the state
// left, start is set when empty, ss becomes now and st the new state. The
// empty state ends the period: an open hold is added to dh, an "acd" call
// tells its queue (acd::on_stat_cleared), and call_write_cdr writes the
// record once and clears start.
void call_set_stat_state(int row, const str& state);

// Collects both legs' columns and passes them to write_cdr: the time is the
// whole seconds of ss; cdrstat is read and then cleared; the other leg's
// extension and trunk are the other party's (a "mailbox" call without one
// takes its ivr_user); both recordings joined by one blank. Clears start,
// dw, dr, dt and dh, so that a row that lives on counts from zero.
void call_write_cdr(int row);
