// Prepaid charging of a connected call at the bus, the credit pools with
// their reservations, the debit's row file and the advice-of-charge text.
#include "callcontrol/charging.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "../support/bus_recorder.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/record_entries.h"
#include "records/advice_of_charge.h"
#include "records/credit.h"
#include "records/entries.h"
#include "records_fixture.h"

namespace {

// Runs charge_call on rows the test lays out in calls, then judges the commands it leaves on the
// bus together with the balances in users and domains. primary and leg are row numbers and mean
// nothing until connected_call has set them.
struct charging : records_fixture {
  bus_recorder bus;
  int primary = 0;
  int leg = 0;

  // Credit reservations live outside the tables the test lays out, so they are cleared here and
  // again in TearDown; one left over would lower the credit the next test can draw on.
  void SetUp() override {
    records_fixture::SetUp();
    fill_record_entries();
    credit_reservations_clear();
  }
  void TearDown() override {
    credit_reservations_clear();
    // call_records is global: the default entries go back in so that tests with another fixture do
    // not run with the filled ones.
    call_records = default_record_entries();
    records_fixture::TearDown();
  }
  // A connected charged call of the paying account, with its outgoing leg.
  void connected_call(int payer, int caller, const char* price,
                      const char* period, const char* cost) {
    primary = calls.new_row(false);
    calls.set_row(primary, {{col_id, str("p#1")},
                            {col_state, str("connected")},
                            {col_extension, str(caller, 1)},
                            {col_domain, str(domain, 1)},
                            {col_rc, str(payer, 1)},
                            {col_rp, str(price)},
                            {col_rd, str(period)},
                            {col_cost, str(cost)}});
    // The leg finds its call through col_reference, which must equal the primary's id p#1.
    // Charging goes on only while such a leg exists.
    leg = calls.new_row(false);
    calls.set_row(leg, {{col_id, str("l#2")}, {col_reference, str("p#1")}});
  }
  void set_credit(int account, const char* credit) {
    // An empty text here means no own credit, which sends the account to its domain's pool; "0.00"
    // would be a pool of its own with nothing in it.
    users.set(account, col_credit, str(credit), true, false);
  }
  std::string credit(int account) {
    return std_text(users.get(account, col_credit));
  }
  // The commands of one step, each as its name and its telling child.
  std::vector<std::string> step(const std::vector<bus_command>& taken) {
    // Keeps the order of the commands, so the tests also fix that the timer comes before a tone
    // and a tone before the advice. A command with another name is dropped without a trace.
    std::vector<std::string> out;
    for (const bus_command& c : taken) {
      if (c.name == "SetDialogTimeout")
        out.push_back("timer " + c.child("Arg1") + " " + c.child("Expires"));
      else if (c.name == "SendAOC")
        out.push_back("aoc " + c.child("AOC"));
      else if (c.name == "SetPlayfile")
        out.push_back("play " + c.child("PlayFile"));
      else if (c.name == "SetDialogState")
        out.push_back("end " + c.child("CallID") + " " + c.child("StateCode"));
    }
    return out;
  }
  // The first charge of a call: hands in the cost the row already holds. Draining the bus means
  // the next step sees only its own commands.
  std::vector<std::string> answer() {
    charge_call(primary, str("p#1"), calls.get(primary, col_cost), true);
    return step(bus.drain());
  }
  // A later period: no cost is handed in, so the running total has to come from what the step
  // before stored.
  std::vector<std::string> tick() {
    charge_call(primary, str("p#1"), str::null, false);
    return step(bus.drain());
  }
};

using lines = std::vector<std::string>;
// "aoc " is the mark step() puts in front; the rest is the fixed start of the header text, to
// which each test adds amount and multiplier.
const std::string aoc = "aoc charging;type=active;charging-info=currency;";

// The answer takes 0.50 + 0.10 = 0.60 from 1.00 and leaves 0.40; the tick takes one more 0.10 and
// leaves 0.30. The advice tells the total cost, 60 and then 70 hundredths, not the price of the
// period. A period of "2" seconds arms the timer with 2000 milliseconds.
TEST_F(charging, the_answer_debits_the_cost_so_far_then_a_period) {
  set_credit(alice, "1.00");
  connected_call(alice, alice, "0.10", "2", "0.50");
  EXPECT_EQ(answer(),
            (lines{"timer tocrg 2000", aoc + "amount=60;multiplier=0.01"}));
  EXPECT_EQ(credit(alice), "0.40");
  EXPECT_EQ(std_text(calls.get(primary, col_cost)), "0.60");
  EXPECT_EQ(tick(),
            (lines{"timer tocrg 2000", aoc + "amount=70;multiplier=0.01"}));
  EXPECT_EQ(credit(alice), "0.30");
  // The row file holds the debited credit.
  std::string file = read_whole_file("users/" + std::to_string(alice) + ".xml");
  EXPECT_NE(file.find("0.30"), std::string::npos) << file;
}

// With 0.40 and a price of 0.10, the answer leaves 0.30 and the ticks 0.20, 0.10 and 0.00. The
// last covered period gets the bi_charge3 tone unless the beep is "never"; "always" adds
// bi_charge1 to the ticks before it. An unknown value such as "sometimes" acts like an empty one.
TEST_F(charging, tones_by_the_domains_charge_beep) {
  const struct {
    const char* beep;
    lines plays;  // the tone of periods two to four, "" for none
  } cases[] = {
      {"always",
       {"play audio_moh/bi_charge1.wav", "play audio_moh/bi_charge1.wav",
        "play audio_moh/bi_charge3.wav"}},
      {"never", {"", "", ""}},
      {"", {"", "", "play audio_moh/bi_charge3.wav"}},
      {"sometimes", {"", "", "play audio_moh/bi_charge3.wav"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.beep);
    // Every case builds its call under the same ids p#1 and l#2, so rows of the case before must
    // go first.
    calls.clear();
    domains.set(domain, col_charge_beep, str(c.beep), true, false);
    set_credit(alice, "0.40");  // four periods
    connected_call(alice, alice, "0.10", "60", "");
    lines first = answer();
    // The first period has no tone in any of the cases, "always" included.
    EXPECT_EQ(first,
              (lines{"timer tocrg 60000", aoc + "amount=10;multiplier=0.01"}));
    // period 0 is the second period of the call, so the totals run 20, 30, 40.
    for (int period = 0; period < 3; period++) {
      lines expected{"timer tocrg 60000"};
      if (*c.plays[period].c_str()) expected.push_back(c.plays[period]);
      expected.push_back(aoc + "amount=" + std::to_string(20 + 10 * period) +
                         ";multiplier=0.01");
      EXPECT_EQ(tick(), expected) << period;
    }
    EXPECT_EQ(credit(alice), "0.00");
    // The fifth period is not covered: the call ends, nothing is debited.
    EXPECT_EQ(tick(), (lines{"end l#2 487", "end p#1 487"}));
    // The refused period leaves the balance at exactly zero instead of drawing it below.
    EXPECT_EQ(credit(alice), "0.00");
    EXPECT_FALSE(calls.row_exists(primary));
  }
}

// Bob pays for Alice's call: the timer and the debits run as usual, 0.30 - 2 * 0.10 = 0.10. The
// beep is "always", so the tick would play a tone if the caller were paying.
TEST_F(charging, a_payer_that_is_not_the_caller_gets_no_tone_and_no_advice) {
  domains.set(domain, col_charge_beep, str("always"), true, false);
  set_credit(bob, "0.30");
  connected_call(bob, alice, "0.10", "60", "");
  EXPECT_EQ(answer(), lines{"timer tocrg 60000"});
  EXPECT_EQ(tick(), lines{"timer tocrg 60000"});
  EXPECT_EQ(credit(bob), "0.10");
}

// The first charge is 0.50 + 0.10 = 0.60, more than the 0.55 at hand. It is refused as a whole,
// with no part of it taken, and the outgoing leg is ended before the primary.
TEST_F(charging, an_uncovered_first_charge_ends_the_call_and_debits_nothing) {
  set_credit(alice, "0.55");
  connected_call(alice, alice, "0.10", "60", "0.50");
  EXPECT_EQ(answer(), (lines{"end l#2 487", "end p#1 487"}));
  EXPECT_EQ(credit(alice), "0.55");
  EXPECT_EQ(count_log_prefix("Charging: credit of 101 does not cover the "
                             "first period of call p#1"),
            1);
}

TEST_F(charging, a_tick_after_the_outgoing_leg_ended_does_nothing) {
  set_credit(alice, "1.00");
  connected_call(alice, alice, "0.10", "60", "");
  answer();
  calls.delete_row(leg);
  // Not even a new timer is set, so the charging of this call stops here.
  EXPECT_EQ(tick(), lines{});
  EXPECT_EQ(credit(alice), "0.90");
  // Uncharged calls are left alone.
  calls.set(primary, col_rd, str::null, false, false);
  EXPECT_EQ(answer(), lines{});
}

TEST_F(charging, reservations_share_one_pool) {
  domains.set(domain, col_credit, str("0.30"), true, false);
  // Makes the leg row a reservation is tied to by its id; without that row the reservation would
  // not count.
  auto placed = [&](const char* key) {
    int r = calls.new_row(false);
    calls.set_row(r, {{col_id, str(key)}, {col_reference, str("c#0")}});
    return r;
  };
  // Alice and Bob have no own credit: both draw on the domain's.
  ASSERT_TRUE(credit_sufficient(alice, str("0.20")));
  placed("a#1");
  // The reservation names the leg a#1 and the call ca. It leaves 0.30 - 0.20 = 0.10 of the shared
  // pool, so Bob is refused 0.20 but still gets 0.10.
  credit_reserve(alice, str("a#1"), str("ca"), str("0.20"));
  EXPECT_FALSE(credit_sufficient(bob, str("0.20")));
  EXPECT_TRUE(credit_sufficient(bob, str("0.10")));
  EXPECT_EQ(credit_reservation_count(), 1);
  // The first charge of call "ca" drops its reservation, then debits.
  credit_release_call(str("ca"));
  // The release has to come first: with the reservation still standing, the same 0.20 would weigh
  // on the pool twice, once as reserved and once as debited.
  credit_debit(alice, str("0.20"));
  EXPECT_EQ(std_text(domains.get(domain, col_credit)), "0.10");
  EXPECT_FALSE(credit_sufficient(bob, str("0.20")));
  // A reservation whose leg row is gone no longer counts.
  int b = placed("b#2");
  credit_reserve(bob, str("b#2"), str("cb"), str("0.10"));
  // The pool holds 0.10 and Bob's leg has reserved all of it, so even 0.05 is too much until the
  // row of b#2 is gone.
  EXPECT_FALSE(credit_sufficient(alice, str("0.05")));
  calls.delete_row(b);
  EXPECT_TRUE(credit_sufficient(alice, str("0.05")));
  EXPECT_EQ(credit_reservation_count(), 0);
  // Ending a leg through call control drops its reservation.
  int c = placed("c#3");
  credit_reserve(bob, str("c#3"), str("cc"), str("0.10"));
  EXPECT_EQ(credit_reservation_count(), 1);
  hangup_call(c, 487, str("Request Terminated"));
  EXPECT_EQ(credit_reservation_count(), 0);
  bus.drain();
}

TEST_F(charging, credit_pools_and_debits) {
  // Own credit first, then the domain's; none at all covers nothing.
  set_credit(alice, "1.00");
  EXPECT_TRUE(credit_sufficient(alice, str("1.00")));
  // The bound is inclusive: 1.00 covers 1.00, but not a hundredth more.
  EXPECT_FALSE(credit_sufficient(alice, str("1.01")));
  EXPECT_FALSE(credit_sufficient(bob, str("0.01")));
  // A demand of zero is covered even where there is no credit at all.
  EXPECT_TRUE(credit_sufficient(bob, str("0")));
  domains.set(domain, col_credit, str("2.5"), true, false);
  // Amounts compare by value, not as text: "2.5" covers "2.50".
  EXPECT_TRUE(credit_sufficient(bob, str("2.50")));
  // The debit writes the column it read and saves that row only.
  struct stat before;
  std::string alice_file = "users/" + std::to_string(alice) + ".xml";
  ASSERT_EQ(stat(alice_file.c_str(), &before), 0);
  credit_debit(bob, str("0.75"));
  EXPECT_EQ(std_text(domains.get(domain, col_credit)), "1.75");
  // Bob's own column has to stay empty. Own credit goes first, so a balance written there would
  // cut him off from the domain's pool.
  EXPECT_EQ(credit(bob), "");
  EXPECT_EQ(credit(alice), "1.00");
  std::string domain_file =
      read_whole_file("domains/" + std::to_string(domain) + ".xml");
  EXPECT_NE(domain_file.find("1.75"), std::string::npos);
  // The debit itself does not check for cover: 1.00 - 1.25 goes to -0.25. A negative balance then
  // refuses even a demand of zero, and Alice does not fall back on the 1.75 of the domain.
  credit_debit(alice, str("1.25"));
  EXPECT_EQ(credit(alice), "-0.25");
  EXPECT_FALSE(credit_sufficient(alice, str("0")));
}

TEST(advice_of_charge, header_texts) {
  const struct {
    const char* cost;
    const char* tail;
  } cases[] = {
      {"0.10", "amount=10;multiplier=0.01"},
      {"1.25", "amount=125;multiplier=0.01"},
      {"3", "amount=3"},
      {"0.000001", "amount=1;multiplier=0.000001"},
      {"0.0000004", "amount=1;multiplier=0.000001"},
      {"0.0000010", "amount=1;multiplier=0.000001"},
      {"50000000.25", "amount=5000000025;multiplier=0.01"},
      {"", "amount=0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(
        std_text(aoc_charging_header(str(c.cost))),
        std::string("charging;type=active;charging-info=currency;") + c.tail)
        << c.cost;
}

}  // namespace
