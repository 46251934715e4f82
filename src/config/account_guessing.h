// The one per-account wait against password guessing, shared by every road
// that tests an account's secret (web logins and signed links, SIP digest,
// phone provisioning): after account_guess_free wrong answers for an
// account from any address, each later answer for it waits before it is
// tested, 1 s doubling to 60 s; a right answer ends the waits. Callers wait
// without holding a lock or a SIP or media thread. Thread-safe.
#pragma once

#include <cstdint>

#include "foundation/guess_wait.h"

constexpr int account_guess_free = 5;
constexpr int64_t account_guess_first_ms = 1000;
constexpr int64_t account_guess_cap_ms = 60000;
constexpr int64_t account_guess_forget_ms = 3600000;
constexpr int account_guess_keys = 65536;

// Milliseconds an answer for the account (a row of users) that arrives now
// waits before it is tested; 0 when at once or for account 0.
int64_t account_answer_wait_ms(int account);
// A tested answer for the account was wrong. The failure that starts the
// waits logs "Account %s: wrong passwords from several tries, its answers
// wait from now on" (category 0, level 3).
void account_answer_failed(int account);
// A tested answer for the account was right.
void account_answer_right(int account);

// The same three for an account known by a key text rather than a users
// row (the SIP digest's user name and password); name stands for it in the
// log line. Keys never meet the users rows' keys.
int64_t account_key_wait_ms(const str& key);
void account_key_failed(const str& key, const str& name);
void account_key_right(const str& key);
// The key's failures counted now, and the wait an answer would get if one
// more failed now.
int account_key_failures(const str& key);
int64_t account_key_next_wait_ms(const str& key);
// Forgets every account (tests).
void account_guessing_clear();
