// Phone button actions and phone resynchronisation: button profiles are
// button_lists rows, their buttons buttons rows. Every function runs under
// ctrl_run_mutex as the dispatcher calls it; domains are compared with the
// session's "domain" as text.
#pragma once

#include "webadmin/form_actions.h"

// Sends every live registration of the account (ascending rows) its button
// list, then the event "check-sync;reboot=false" to that registration.
void resync_account_phones(int account);

// "savebutton": personal mode (a user, or "mode" = "user") works on the
// personal profile of the session's account (created by the first save;
// only for an account of the session's domain), shared mode on the profile
// of the field "button". A profile of another domain writes nothing
// (logged, category 5, level 2). Each "a"+R field sets button R's
// position, "b"+R its type, "c"+R its parameter: R 0 (and, personal, a
// button of another profile) makes a new button when the position is not
// empty; a button of the profile is changed, or deleted for an empty
// position; a shared save naming a button of another profile logs "Invalid
// button reference" (5, 5). Then the phones using the profile resync.
void save_button_profile(form_context& c);

// "editbutton": the account (of the session's domain) takes the profile of
// the field "profile" (0 or one of the domain's): unless it is the
// personal one, that is deleted, the setting written and the phones resync.
void select_button_profile(form_context& c);

// "addbutton": a shared profile of the session's domain named "name" (not
// blank).
void action_addbutton(form_context& c);
void action_savebutton(form_context& c);
void action_editbutton(form_context& c);
// "checksync": the value is one registration of the session's account
// (which lies in the session's domain): "check-sync" is sent to it.
void action_checksync(form_context& c);
// "bd", "bc": delete or copy (named "N (Copy)", "N (Copy 2)", ...) a
// profile of the session's domain.
void action_bd(form_context& c);
void action_bc(form_context& c);
