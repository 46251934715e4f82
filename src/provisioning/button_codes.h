// Button codes that phones send in "application/x-buttons" MESSAGEs:
// shared-line seizure and release, do-not-disturb, agent login and call
// forward all. Callers hold ctrl_run_mutex.
#pragma once

#include "foundation/str.h"

// Carries out the code in the user part of the To URI for the account of
// the registrations row, by its domain's codes (empty codes match nothing).
// Nothing for registration 0; a From whose account (in the registration's
// domain) is not the registration's fuser is logged "Button code from %s
// dropped: not the registration's account" (category 3, level 5) and
// dropped.
void handle_button_code(int registration, const str& from, const str& to);

// Marks the CO line of that name in the domain seized by the registration's
// account (user, ts as rtimestamp::to_hex) and refreshes the line's lamps.
// A name that is no CO-line account: "Seize line: Cannot find line %s"
// (category 3, level 5).
void seize_line(int domain, int registration, const str& line_name);

// Releases the CO line of that name in the domain; nothing when the name
// is no CO-line account.
void unseize_line(int domain, const str& line_name);
