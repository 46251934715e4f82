// Trunk, address book, conference and message actions. ctrl_run_mutex held.
#pragma once

#include "webadmin/form_actions.h"

// "addtrunk": save_trunk_form, then load_trunk_form of the saved trunk.
void action_addtrunk(form_context& c);
// "deletetrunk": deletes the trunk of the field "trunk" when it is the
// session's domain's (else "Did not delete trunk because domain is not the
// same", category 5, level 1) and forgets "trunk" in fields and session.
void action_deletetrunk(form_context& c);
// "trunkdel": deletes the trunk the value names, with may_edit_trunks and
// when it is the session's domain's; silent otherwise.
void action_trunkdel(form_context& c);

// Not built yet: stand-ins that log their name.
void action_setrates(form_context& c);
void action_trunkreg(form_context& c);
void action_searchadrbook(form_context& c);
void action_addadrbook(form_context& c);
void action_loadadrbook(form_context& c);
void action_adrbookdel(form_context& c);
void action_addconf(form_context& c);
void action_delete_conf(form_context& c);
void action_sched_conf(form_context& c);
void action_load_conf(form_context& c);
void action_msgdel(form_context& c);
