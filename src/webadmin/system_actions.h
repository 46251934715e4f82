// System administration actions: settings, backups, files, e-mail
// templates, music on hold, access lists, the machine. Each runs under
// ctrl_run_mutex as the dispatcher calls it (the system administrator's
// right is tested there).
#pragma once

#include "webadmin/form_actions.h"

// The settings form: each field named like a setting key (without regard
// to case) stores its value; "pw_pass1" equal to "pw_pass2" stores their
// MD5 as pw_pass, "email_pass" equal to "email_pass2" stores email_pass; an
// empty secret (a pair included) keeps the stored one; "pw_user" with text
// after its "@" is refused. The settings file is saved once at the end.
void save_settings_form(const form_fields& fields);

// True for a file name that could leave the working directory or names
// nothing: empty, absolute, with a ".." segment or a NUL.
bool upload_path_refused(const str& path);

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
