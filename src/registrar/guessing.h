// Password guessing: nonces tied to the address they were given to, the
// sources that have answered wrong, and the slowing of one account's
// answers when many wrong answers reach it from anywhere.
//
// - A server nonce is 32 lower-case hexadecimal digits: 8 of its issue time
//   (seconds of the monotonic clock), 8 random ones and 16 of an HMAC-SHA1
//   of the source address and those 16 digits under a key drawn once from
//   getrandom. Only the holder of the key can make one that names an
//   address, so a wrong answer counts against a source only when its nonce
//   was issued to that source: datagrams forged "from" another address
//   cannot make it a guessing source or lock it out.
// - A source that gave a wrong answer to a nonce issued to it is a guessing
//   source for guess_memory_s.
// - Each account (a key made of its user name and password) counts the
//   wrong answers it got
//   from all sources; a count rests guess_memory_s after its last one.
//   Past account_slow_after, each wrong answer delays its refusal, 1 s
//   doubling up to account_delay_cap_s, and a guessing source's answer is
//   only tested once that delay has run out since the last wrong one: one
//   that arrives earlier is refused as wrong without a test. A source that
//   has not guessed is always tested at once, so the rightful user passes
//   from a clean address whatever the count.
// - The tables keep at most guess_table_limit entries each; past that the
//   rested ones go, then the oldest.
//
// Everything here runs under srv_run_mutex.
#pragma once

#include <cstdint>

#include "foundation/clock.h"
#include "foundation/str.h"

constexpr int guess_memory_s = 600;
constexpr int account_slow_after = 5;
constexpr int account_delay_cap_s = 60;
constexpr size_t guess_table_limit = 4096;

// A new nonce for a challenge sent to the address (raw bytes).
str make_address_nonce(const str& address);
// True when the nonce is one that make_address_nonce gave for the address.
bool nonce_issued_to(const str& nonce, const str& address);

// Nonces that proved a password, so that none serves twice even on another
// protected object: at most spent_nonce_limit are kept, and once one had to
// go, no nonce issued as early as it is taken outside its own set.
constexpr size_t spent_nonce_limit = 65536;
void note_nonce_spent(const str& nonce);
bool nonce_spent(const str& nonce);
// A nonce that is not in the set of the object it answers may still be
// taken when it was issued to the address within lifetime_s, has not been
// spent and is newer than any spent nonce forgotten: true, with its issue
// time. Such a nonce comes from an object that was freed after its
// challenge (a call port or a binding made room for newer ones).
bool nonce_usable_elsewhere(const str& nonce, const str& address,
                            int lifetime_s, rtimestamp now, rtimestamp& issued);

// Whether the source gave a wrong answer to one of its own nonces within
// guess_memory_s.
bool guessing_source(const str& address, rtimestamp now);
// Whether an answer for the account from a guessing source may be tested
// now (no slowing, or the delay since the last wrong answer has run out).
bool account_open_to_guessing_source(const str& account, rtimestamp now);

// Notes a wrong answer (tested or not) for the account from the source;
// own_nonce: its nonce was issued to that source, which then becomes a
// guessing source; tested: the password was compared. Returns the delay in
// milliseconds its refusal waits (0 up to account_slow_after wrong answers).
int64_t note_wrong_answer(const str& account, const str& address,
                          bool own_nonce, bool tested, rtimestamp now);
// The delay that the n-th wrong answer of an account gives its refusal.
int64_t account_delay_ms(int wrong_answers);

// Forgets every source and account (tests, Reset).
void guessing_clear();
