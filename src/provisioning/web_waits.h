// The web pages' long polls: a request waits, without ctrl_run_mutex, until
// a watched account changes state, a call state changes or an instant
// message arrives, or until its limit; then it answers after a random delay
// of 1000 to 1499 ms. Three families, each with its own leaf lock (below
// ctrl_run_mutex, never two at once) and its list of waiters:
//   account states: wait_for_state_change / notify_state_change, one token;
//   call states:    wait_for_call_state_change / notify_call_state_change;
//   messages:       wait_for_im / deliver_instant_message, no token.
// A token is the decimal text of a change count: "0" at start, "n" after the
// n-th change. The waits run on the web connection threads, the notifiers on
// the application event thread or a connection thread, all entered with
// ctrl_run_mutex held; the notifiers take only the leaf lock and never block.
#pragma once

#include <set>

#include "foundation/str.h"

// The client of a waiting request: its connection socket (-1: none), looked
// at for a close (POLLRDHUP) at least once a second while the request
// waits. A wait whose client has closed ends at once, without the answer
// delay, with gone set; the caller then answers nothing.
struct web_wait_client {
  int fd = -1;
  bool gone = false;
};

// The limit of the pages' long polls, in ms.
constexpr int web_poll_limit_ms = 120000;

// Watches the accounts that the blank-separated names give in the domain
// (find_account, that domain only; unknown words skipped). When the token is
// the current account-state token, waits up to limit_ms for a change of a
// watched account; otherwise does not wait. Then sleeps the answer delay and
// returns the token of that moment. Caller holds ctrl_run_mutex (once); it
// is released for the wait and held again on return.
str wait_for_state_change(int limit_ms, int domain, const str& names,
                          const str& token, web_wait_client& client);
// The same for a set of account rows (the set is read during the wait and
// must outlive it).
str wait_for_state_change(int limit_ms, const std::set<int>& watched,
                          const str& token, web_wait_client& client);
// Wakes the waiters watching the account and advances the account-state
// token. Caller holds ctrl_run_mutex; takes state_mutex only.
void notify_state_change(int account);

// Like wait_for_state_change for any call state, without a watched set.
str wait_for_call_state_change(int limit_ms, const str& token,
                               web_wait_client& client);
// Wakes every call-state waiter and advances the call-state token. Caller
// holds ctrl_run_mutex; takes call_state_mutex only.
void notify_call_state_change();

// Waits up to limit_ms for a message to the account, sleeps the answer
// delay, and returns the last message delivered to this wait (empty when
// none). Lock as for wait_for_state_change.
str wait_for_im(int limit_ms, int account, web_wait_client& client);
// Hands the text to every waiting poll of the account (replacing a message
// it holds not yet fetched); nothing is kept when none waits. Caller holds
// ctrl_run_mutex; takes im_mutex only.
void deliver_instant_message(int account, const str& text);

// The current tokens (copies taken under their leaf locks).
str state_change_token();
str call_state_change_token();
// Records in the three waiter lists together (the object report).
int web_waiter_count();

// Tests only: runs after a waiter has entered its list and before it waits
// (null: nothing); and both tokens back to "0" (no waiter may wait).
void web_waits_set_registered_hook(void (*hook)());
void web_waits_reset_for_test();
