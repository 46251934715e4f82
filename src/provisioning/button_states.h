// The state text of phones' programmable buttons ("k=" line, letter=value
// lines, an empty line) and its sending in "application/x-buttons"
// MESSAGEs from the account to itself with the subject "buttons". Callers
// hold ctrl_run_mutex.
#pragma once

#include "foundation/str.h"

struct button_fields;

// The state text of the buttons row as the phone of the account (0: none)
// shows it. May expire a stale seizure of a shared line on the way, which
// sends that line's buttons first.
str button_state_text(int button, int phone_account);

// The fields of the own-account buttons of the phone account: lamp,
// number (the domain's code), action "message" and the translated label.
void dnd_button_fields(int phone_account, button_fields& fields);
void login_button_fields(int phone_account, button_fields& fields);
void redirect_button_fields(int phone_account, const str& parameter,
                            button_fields& fields);

// "dnd", "login", "redirect": built per receiving phone.
bool button_type_uses_own_account(const str& type);
// "none", "speed": the text never changes.
bool button_type_is_static(const str& type);

// The whole profile of the registration's account (fuser), sent once to
// the account's phones; nothing without a profile or text.
void send_phone_buttons(int registration);

// The state of the buttons row to every account that uses its profile
// (the owner of a private profile, else the extensions naming it), once
// per receiver that has a live registration asking for buttons. Without
// force the static types are skipped.
void send_button_state(int button, bool force);

// The own-account buttons (user "0") of the account's profile sent again,
// then the web pages that wait for the account and for call states woken.
void refresh_profile_buttons(int account);
