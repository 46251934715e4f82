// System administration actions: settings, backups, music on hold, access
// lists. Not built yet: each is a stand-in that logs its name.
#pragma once

#include "webadmin/form_actions.h"

void action_save(form_context& c);
void action_savetar(form_context& c);
void action_savepnp(form_context& c);
void action_loadcore(form_context& c);
void action_savemoh(form_context& c);
void action_deletemoh(form_context& c);
void action_newmoh(form_context& c);
void action_restart(form_context& c);
void action_restore(form_context& c);
void action_upload(form_context& c);
void action_dump(form_context& c);
void action_quickdump(form_context& c);
void action_templates(form_context& c);
void action_getconfig(form_context& c);
void action_clearlog(form_context& c);
void action_midnight_event(form_context& c);
void action_addaccess(form_context& c);
void action_da(form_context& c);
void action_editmoh(form_context& c);
