// Creation and deletion of dial plans.
#pragma once

#include "foundation/str.h"
#include "web/http_session.h"

// Creates a dial plan of the session's "domain" with the name trimmed of
// blanks, tabs, CR and LF (case kept). Clears dom_exists and dom_name first.
// An empty name or one with a character valid_name_char refuses sets
// dom_name and the session variable "name" to the trimmed name; a plan of
// that name in the domain sets dom_exists and "name". Success removes
// "name". Returns the new dial_plan row, 0 when refused. Caller holds
// ctrl_run_mutex.
int create_dial_plan(http_session& session, const str& name);

// Deletes the dial plan's entries, then the plan. Caller holds
// ctrl_run_mutex.
void delete_dial_plan(int plan);
