// The names of the mailbox states.
#pragma once

#include "foundation/str.h"

extern const str st_announcement;
extern const str st_announcement2;
extern const str st_announcement3;
extern const str st_anorec;
extern const str st_full;
extern const str st_record;
extern const str st_thanks;
extern const str st_thanks2;
extern const str st_menu;
extern const str st_read_messages;
extern const str st_read_env;
extern const str st_read_short;
extern const str st_next_message;
extern const str st_message_deleted;
extern const str st_ask_pin;
extern const str st_wait_pin;
extern const str st_wrong_pin;
extern const str st_name_greet;
extern const str st_name_prerec;
extern const str st_name_rec;
extern const str st_name_postrec;
extern const str st_name_play;
extern const str st_greet_prerec;
extern const str st_greet_rec;
extern const str st_greet_postrec;
extern const str st_greet_play;
extern const str st_greet_list;
extern const str st_pin_greet;
extern const str st_pin_enter;
extern const str st_pin_verify;
extern const str st_after_recording;
extern const str st_move_mailbox;
extern const str st_move_mb2;
extern const str st_move_confirm;
extern const str st_move_rec1;
extern const str st_move_rec2;
extern const str st_starcode;
extern const str st_call_back;
extern const str st_mm1;
extern const str st_mm2;
extern const str st_cc2;
extern const str st_mm3;
extern const str st_cc1;
extern const str st_rec1;
extern const str st_rec2;
