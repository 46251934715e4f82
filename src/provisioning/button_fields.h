// The state of what a programmable button watches (an extension, a queue,
// a hunt group, a CO line, a park orbit, a service flag, a mailbox) as the
// fields of its state text. The rules read tables only, except that a
// stale seizure of a shared line is released while its state is built.
// Callers hold ctrl_run_mutex.
#pragma once

#include "foundation/str.h"

// Each field is written as its letter, "=" and the value when not empty.
struct button_fields {
  str key;        // k: the button's number
  str lamp;       // c: "on", "off", "hold", "pickup", "park"
  str kind;       // x: "ext", "line", "queue", "group", "flag", "mwi"
  str party;      // i: user part of the other party of the lamp's call
  str direction;  // b: "in" or "out" as the watched account sees it
  str number;     // n: what pressing the button uses
  str action;     // a: "invite", "message", "seize", "release"
  str label;      // l
  str messages;   // m: new/saved message counts
  str status;     // s: "dnd", "logoff", "offline" in that order
  str forward;    // f: "always " or "busy " and the target
  str name;       // d: display name of the watched extension
};

// Action "invite" and the domain's code_connect followed by the call's row;
// without the code: "No code for connect available" (category 3, level 7)
// and nothing set.
void connect_code_fields(int domain, int call_row, button_fields& fields);
// Party and direction of the call as the account sees it: "out" to the To
// user when the From user is the account in the domain, else "in" from the
// From user.
void call_party_fields(int domain, int call_row, int account,
                       button_fields& fields);
// Lamp (and connect code) of the call by the state of its primary.
void line_call_state_fields(int call_row, int primary, int domain,
                            const str& state, button_fields& fields);

// The state of a watched account of any type; long adds an extension's
// name, status words, message counts and forwarding.
void target_state_fields(int account, button_fields& fields, bool long_form);

// A "shared" button's CO line: its call, else its seize or release code
// from the profile's domain (expiring a stale seizure first).
void shared_line_fields(int button, button_fields& fields);
// A watched CO line, its kind "line" and its call's state and party.
void co_line_target_fields(int account, button_fields& fields);
// The mailbox counts of an "mwi" button (account 0: kind, lamp "off" and
// action only).
void mwi_target_fields(int account, button_fields& fields);
// The call parked at the orbit, else the domain's park code.
void park_orbit_fields(int account, button_fields& fields);
// A service flag: lamp "on" while set, its name to dial, its display.
void service_flag_fields(int account, button_fields& fields);
// first_name and display_name joined by a space (either alone).
str extension_full_name(int account);
