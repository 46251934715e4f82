// The words of the attendant's states, kept in the call's ivr_state column
// and compared by the attendant's steps.
#pragma once

#include "foundation/str.h"

// The states are told apart by comparing these words, so each must be distinct. A new state needs
// a branch in prompt_files and in on_media_end, or it is logged as illegal there.
extern const str aa_state_welcome;
extern const str aa_state_ask_extension;
extern const str aa_state_wait_digits;
// The four ask states belong to call screening: the caller is asked for a name, it is recorded,
// the caller holds, and the called party decides.
extern const str aa_state_ask1;
extern const str aa_state_ask2;
extern const str aa_state_ask3;
extern const str aa_state_ask4;
extern const str aa_state_connected;
extern const str aa_state_special;
extern const str aa_state_say_name;
extern const str aa_state_ringing;
extern const str aa_state_redirecting;
extern const str aa_state_noise;
extern const str aa_state_busy;
extern const str aa_state_blocked;
extern const str aa_state_no_answer;
extern const str aa_state_ask_cb;
extern const str aa_state_ask_cb2;
extern const str aa_state_callback_active;
extern const str aa_state_not_existing;
extern const str aa_state_name_not_existing;
extern const str aa_state_search_name;
extern const str aa_state_select_name;
extern const str aa_state_cell_calling;
extern const str aa_state_read_balance;
extern const str aa_state_say_ip;
extern const str aa_state_say_ver;
extern const str aa_state_restore;
