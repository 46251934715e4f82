// Refusals that a person can cause by typing (a column the level may not
// set, a CSV line too long), left for the page that the action returns to.
// Caller holds ctrl_run_mutex.
#pragma once

#include "foundation/str.h"
#include "web/http_session.h"

// Sets the session variable "refused" to the kind ("column", "line", or
// "name" for a file name) and
// "refused_item" to what was refused; the page shows and then clears both.
void note_refusal(http_session& session, const char* kind, const str& item);

// Logs "Column %s cannot be set at this level" (category 5, level 5) and
// notes the refusal of kind "column".
void refuse_column(http_session& session, const str& column);
