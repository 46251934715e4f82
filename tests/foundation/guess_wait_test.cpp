// The guessing waits: free failures, doubling to the cap, waits fixed at
// arrival, forgetting and the bound on keys.
#include "foundation/guess_wait.h"

#include <gtest/gtest.h>

namespace {

const guess_rule rule{3, 1000, 8000, 60000, 4};

TEST(guess_waits, wait_doubles_after_the_free_failures_up_to_the_cap) {
  guess_waits w(rule);
  str k("room");
  // failures so far -> wait of an answer arriving with the last failure
  const int64_t want[] = {0, 0, 0, 1000, 2000, 4000, 8000, 8000, 8000};
  for (int f = 0; f < 9; ++f) {
    EXPECT_EQ(w.wait_ms(k, 100), want[f]) << f;
    w.failed(k, 100);
  }
  // The wait runs from the last failure.
  EXPECT_EQ(w.wait_ms(k, 5100), 3000);
  EXPECT_EQ(w.wait_ms(k, 8100), 0);
  // A right answer forgets the key.
  w.succeeded(k);
  EXPECT_EQ(w.wait_ms(k, 8100), 0);
  EXPECT_EQ(w.failures(k, 8100), 0);
}

// An answer parked at its arrival keeps its wait: the attacker's failures
// during it move only the waits of later answers, and never past the cap.
TEST(guess_waits, failures_during_a_wait_never_lengthen_it) {
  guess_waits w(rule);
  str k("box");
  for (int i = 0; i < 10; ++i) w.failed(k, 0);
  int64_t owner_arrives = 1000;
  int64_t owner_tested = owner_arrives + w.wait_ms(k, owner_arrives);
  EXPECT_EQ(owner_tested, 8000);
  for (int64_t t = 1000; t < 8000; t += 500) w.failed(k, t);
  EXPECT_LE(owner_tested - owner_arrives, rule.cap_ms);
  // An attacker guessing without pause gets one test per cap.
  int64_t t = 8000, tests = 0;
  for (;;) {
    t += w.wait_ms(k, t);
    if (t >= 8000 + 80000) break;
    w.failed(k, t);
    ++tests;
  }
  EXPECT_EQ(tests, 10);
}

TEST(guess_waits, quiet_keys_are_forgotten_and_the_table_is_bounded) {
  guess_waits w(rule);
  for (int i = 0; i < 5; ++i) w.failed(str("a"), 0);
  EXPECT_GT(w.wait_ms(str("a"), 59999), -1);
  EXPECT_EQ(w.failures(str("a"), 59999), 5);
  EXPECT_EQ(w.failures(str("a"), 60000), 0);
  EXPECT_EQ(w.wait_ms(str("a"), 60000), 0);
  for (int i = 0; i < 6; ++i) w.failed(str(i, 1), 100 + i);
  EXPECT_EQ(w.size(), 4);
  // The least recently failed went first.
  EXPECT_EQ(w.failures(str(0, 1), 200), 0);
  EXPECT_EQ(w.failures(str(5, 1), 200), 1);
}

}  // namespace
