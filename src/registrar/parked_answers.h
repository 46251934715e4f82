// Password answers that wait their turn. Once an account's answers must
// wait (config/account_guessing.h), a request that carries an answer for it
// is parked here instead of being tested, and the account's answers are
// tested one at a time: when the account's wait has run out, the best
// parked answer goes back to travel_forward marked guess_waited, so that
// its test happens at once, and the next one waits for the wait that this
// test leaves (or, when its test happens later, the wait one more failure
// would leave). However many addresses guess, an account's passwords are
// tested no faster than its waits allow; no lock or thread is held while
// an answer waits.
//
// The best answer is the one of the lowest rank, then the oldest: rank 0
// for the address that last gave the account's right answer (its phone),
// 1 for an address without wrong answers for it, 2 for the others and for
// every answer to a nonce that was given to another address. An
// account keeps at most parked_per_account answers; one more of a lower
// rank pushes out the newest of the highest, otherwise it is dropped
// unanswered (the client repeats or gives up). At most parked_total
// answers wait in all. A request that repeats one parked (same Call-ID,
// CSeq and method) is dropped.
//
// Everything here runs under srv_run_mutex, the jobs on sip_thread_queue.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "sip/sip_packet.h"

constexpr int parked_per_account = 16;
constexpr int parked_total = 8192;
constexpr int answer_rank_owner = 0;
constexpr int answer_rank_clean = 1;
constexpr int answer_rank_guesser = 2;

// Parks a copy of the request for the account key, to be tested once
// wait_ms has run out (and the account's earlier answers are tested).
// Returns false when it was dropped instead.
bool park_answer(const str& key, const sip_packet& request, int rank,
                 int64_t wait_ms);
// Whether answers of the account wait now.
bool answers_parked(const str& key);
// The account's answer from the address (raw bytes) was right.
void note_right_address(const str& key, const str& address);
// The address of the account's last right answer (empty when none).
str right_address(const str& key);
// Answers parked in all.
int parked_count();
// Where an answer goes when its turn comes: travel_forward (tests put
// their own).
extern void (*parked_answer_resume)(sip_packet& request);
// Forgets every parked answer and right address (tests, Reset).
void parked_answers_clear();
