// The phones' named dial plans on the web side: the start-up load of
// "dialplans.xml" and the selection list of the plan names. Caller holds
// ctrl_run_mutex (start-up: the only thread).
#pragma once

#include "foundation/str.h"
#include "web/http_session.h"

// Reads "dialplans.xml" from the web directory when it is there (a safe
// name, a non-empty file), else the built-in copy, into the plan table
// (callcontrol/vendor_dial_plans.h); a malformed disk copy falls back to
// the built-in one.
void load_dialplans();

// A select element of the plan names; reference ("table:column[:id]")
// gives the current value and, by its column, the element's id and name;
// an empty first choice labelled label when that is not empty. Names and
// their translations (section "dialplans.xml") go through html_escape.
str dialplan_select_html(http_session& session, const str& reference,
                         const str& label, const str& language);
