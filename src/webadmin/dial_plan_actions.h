// Dial plan actions and the dial plan save. ctrl_run_mutex held.
#pragma once

#include "webadmin/form_actions.h"

// Writes the plan named by the field "dialplan" (when its domain is the
// session's): "name" when not empty, "global" when not empty and admin is
// set, then the rules of the fields "dpz"+i, "dpa"+i ... "dpd"+i for i from
// 0 while "dpz"+i exists. A rule whose row belongs to another plan is
// skipped ("Received inconsistent input for dial plan, not writing it",
// category 5, level 2); one with an empty preference, trunk or pattern is
// deleted; one dial_entry_refusal refuses is not stored and its reason left
// in the session variable "dp_refused". A plan of another domain writes
// nothing ("Could not save dial plan because it affects another domain",
// category 5, level 2).
void save_dial_plan(http_session& session, form_fields& fields, bool admin);

// "adddialplan": create_dial_plan with the field "name".
void action_adddialplan(form_context& c);
// "savedial" (may_edit_dial_plans, as its siblings): save_dial_plan.
void action_savedial(form_context& c);
// "dialplanedit": the value, a plan of the session's domain, becomes the
// session variable "dialplan"; another plan is ignored.
void action_dialplanedit(form_context& c);
// "dialplandel": deletes the plan the value names when it is the session's
// domain's.
void action_dialplandel(form_context& c);
