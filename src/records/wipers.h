// File wipers: temporary files registered under the context that owns them
// (a conference's recorded names under "c:" and its id, a call recording in
// progress under "record"), removed when the context ends or at the next
// start. Caller holds ctrl_run_mutex.
#pragma once

#include "foundation/str.h"

// Files the file under the context: the wipers row of that name moves to
// the context, or a new row is made (saved).
void wiper_add(const str& context, const str& file);
// Removes every file of the context (a failure logged "Cannot remove file
// %s", category 0, level 1) and deletes their rows.
void wiper_delete_context(const str& context);
// The start-up sweep: removes the file of every row outside the context
// "record", then deletes every row (the recordings' files stay).
void wiper_run();
