// Phone button actions and phone resynchronisation. Not built yet: each is
// a stand-in that logs its name.
#pragma once

#include "webadmin/form_actions.h"

void action_addbutton(form_context& c);
void action_savebutton(form_context& c);
void action_editbutton(form_context& c);
void action_checksync(form_context& c);
void action_bd(form_context& c);
void action_bc(form_context& c);
