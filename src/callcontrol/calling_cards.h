// Calling-card calls. ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

// Posts the calling-card server's charge record for the ending call (calls
// row and its key) under the charged call id.
void calling_card_cdr(int row, const str& call_id, const str& charged_call_id);

// Keeps the talk time of a primary row whose record is being written (the
// record clears it) while legs still reference it, for their charge records.
void calling_card_note_talk(int row);
