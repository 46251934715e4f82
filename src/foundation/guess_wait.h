// Waits that slow the guessing of one secret (an account's password, a
// mailbox's, card's or room's PIN) however many callers or addresses guess
// it: after rule.free_failures failed answers for a key, each later answer
// for that key waits before it is tested, rule.first_ms doubling with each
// further failure up to rule.cap_ms. An answer's wait is fixed when it
// arrives (from the key's last failure), so failures that come during it
// never lengthen it: every answer is tested within cap_ms of its arrival.
// A right answer forgets the key; so does a quiet rule.forget_ms.
// Thread-safe: every call takes the table's own lock, briefly.
#pragma once

#include <cstdint>
#include <list>
#include <map>

#include "foundation/mutex.h"
#include "foundation/str.h"

struct guess_rule {
  int free_failures;  // failures tested at once
  int64_t first_ms;   // the first wait
  int64_t cap_ms;     // the longest wait
  int64_t forget_ms;  // a key without a failure this long is forgotten
  int max_keys;       // keys remembered; the longest quiet goes first
};

class guess_waits {
 public:
  explicit guess_waits(const guess_rule& r) : rule(r) {}
  guess_waits(const guess_waits&) = delete;
  guess_waits& operator=(const guess_waits&) = delete;

  // Milliseconds an answer for the key arriving at now_ms (monotonic) waits
  // before it is tested; 0 when at once.
  int64_t wait_ms(const str& key, int64_t now_ms);
  // The wait an answer would get if one more answer for the key failed at
  // now_ms (0 while that failure would still be free).
  int64_t next_wait_ms(const str& key, int64_t now_ms);
  // A tested answer for the key was wrong at now_ms.
  void failed(const str& key, int64_t now_ms);
  // A tested answer for the key was right: its failures are forgotten.
  void succeeded(const str& key);
  // Failures counted for the key now (0 when unknown).
  int failures(const str& key, int64_t now_ms);
  // Forgets every key.
  void clear();
  // Keys remembered now.
  int size();

 private:
  struct entry {
    int failures = 0;
    int64_t last_ms = 0;
    std::list<str>::iterator age;
  };
  // Caller holds lock.
  entry* find_live(const str& key, int64_t now_ms);
  int64_t wait_after(int failures) const;
  void forget(std::map<str, entry>::iterator it);

  guess_rule rule;
  mutex lock{"guess_waits"};
  std::map<str, entry> keys;
  std::list<str> by_age;  // least recently failed first
};

// The one rule for PINs (mailboxes, calling cards, conference rooms):
// after 3 wrong PINs, 2 s doubling to 120 s; 1,000 guesses at the cap take
// more than a day.
constexpr guess_rule pin_guess_rule{3, 2000, 120000, 3600000, 65536};

// The monotonic clock in milliseconds, for the calls above.
int64_t guess_clock_ms();
