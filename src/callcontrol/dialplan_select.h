// The selection list of the phones' named dial plans (dialplans.xml).
// Caller holds ctrl_run_mutex.
#pragma once

#include "foundation/str.h"

struct http_session;

// A select element of the plan names; reference ("table:column[:id]")
// gives the current value and, by its column, the element's id and name;
// an empty first choice labelled label when that is not empty.
str dialplan_select_html(http_session& session, const str& reference,
                         const str& label, const str& language);
