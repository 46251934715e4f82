// Password guessing: nonces tied to the address they were given to, and
// the nonces that proved a password.
//
// - A server nonce is 32 lower-case hexadecimal digits: 8 of its issue time
//   (seconds of the monotonic clock), 8 random ones and 16 of an HMAC-SHA1
//   of the source address and those 16 digits under a key drawn once from
//   getrandom. Only the holder of the key can make one that names an
//   address, so a wrong answer counts against a source only when its nonce
//   was issued to that source: datagrams forged "from" another address
//   cannot lock it out.
// - Spent nonces are kept so that none proves a password twice.
//
// The waits of an account's answers are config/account_guessing.h's, and
// parked_answers.h holds the answers while they wait.
//
// Everything here runs under srv_run_mutex.
#pragma once

#include <cstdint>

#include "foundation/clock.h"
#include "foundation/str.h"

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

// Forgets every spent nonce (tests, Reset).
void guessing_clear();
