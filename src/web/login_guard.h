// Refusal of password guessing: per source address, five failed logins
// within 15 minutes refuse every further login from that address for 15
// minutes. At most 4096 addresses are remembered: when full, the oldest
// address not blocked goes first, a blocked one only when all are.
// Under ctrl_run_mutex.
#pragma once

#include "foundation/str.h"

constexpr int login_guard_failures = 5;
constexpr int login_guard_seconds = 900;
constexpr int login_guard_addresses = 4096;

// True when logins from the address are refused now; logs "Login attempts
// from %s refused for %d s" (5, 3) with the seconds left.
bool login_refused(const str& address_text);
// Counts a failed login of the address.
void login_failed(const str& address_text);
// Forgets every address.
void login_guard_clear();
