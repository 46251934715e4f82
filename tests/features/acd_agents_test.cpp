// Agents of a queue: availability, the group's choice, usage, and which
// waiting caller is offered next.
#include <gtest/gtest.h>

#include <algorithm>

#include "acd_fixture.h"

namespace {

using queue_agents = acd_fixture;

// Each case puts 201 into one state and asks for its availability with a recovery time of 5
// seconds. A call that ended 4 s ago still blocks the agent, one that ended 4.6 s ago does not, so
// the elapsed time is not held to the exact 5 s.
TEST_F(queue_agents, availability) {
  const int a = ext[1];
  const struct {
    const char* what;
    const char* line;  // empty: available
  } cases[] = {
      {"dnd", "ACD: Extension 201 is on DND"},
      {"cfr unregistered", "ACD: Extension 201 has no registrations"},
      {"cfr registered", ""},
      {"logged out", "ACD: Extension 201 is not logged in"},
      {"4 s ago", "ACD: Extension 201 is in recovery time"},
      {"4.6 s ago", ""},
      {"future", ""},
      {"garbage", ""},
      {"another call", "ACD: Extension 201 has another call"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The row of 201 lives through the whole loop, so the four columns a case may set are emptied
    // first; otherwise the DND of the first case would answer for all the others.
    for (const str* col : {&col_dnd, &col_cfr, &col_agent_login, &col_avail})
      set_extension(a, *col, "");
    calls.clear();
    std::string what = c.what;
    if (what == "dnd") set_extension(a, col_dnd, "true");
    if (what == "cfr unregistered") set_extension(a, col_cfr, "204");
    if (what == "cfr registered") {
      set_extension(a, col_cfr, "204");
      // The fixture registers only 201 to 203, so 204 has no registration until here. It keeps
      // this one afterwards, which later cases do not notice because col_cfr is emptied again.
      register_agent(ext[4]);
    }
    if (what == "logged out") set_extension(a, col_agent_login, "false");
    if (what == "4 s ago") ended_ago(a, 4);
    if (what == "4.6 s ago") ended_ago(a, 4.6);
    // A negative age puts the stamp 100 s ahead of now; such a stamp must not hold the agent back.
    if (what == "future") ended_ago(a, -100);
    if (what == "garbage") set_extension(a, col_avail, "zz");
    // The other call need not be a queue call: a star code row carrying the agent's account in
    // col_extension is enough.
    if (what == "another call") {
      int r = calls.new_row(false);
      calls.set(r, col_id, str("star#1"), false, false);
      calls.set(r, col_type, c_type_starcode, false, false);
      calls.set(r, col_extension, str(a, 1), true, false);
    }
    fresh_log();
    bool available = acd_agent_available(str("201"), a, 5);
    EXPECT_EQ(available, *c.line == 0);
    if (*c.line) EXPECT_TRUE(logged_at(c.line, 8));
  }
}

// 201, the only regular agent, is logged out, so 202 rings exactly when the escalation agents have
// joined. The whole seconds waited must exceed col_esctime: with "30" a wait of 30.1 s is not
// enough and 31.1 s is. An empty value counts as 0.
TEST_F(queue_agents, escalation_agents_join_after_esctime) {
  config(col_agents, "201");
  config(col_escagents, "202");
  set_extension(ext[1], col_agent_login, "false");
  config(col_algorithm, "list");
  const struct {
    const char* esctime;
    int waited;
    bool escalated;
  } cases[] = {
      {"", 0, false}, {"", 1, true}, {"30", 30, false}, {"30", 31, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.esctime) + " " + std::to_string(c.waited));
    calls.clear();
    config(col_esctime, c.esctime);
    int r = caller("c1");
    calls.set(r, col_ivr_state, str("waiting"), false, false);
    time_ms entered = time_ms_now();
    // The entry time is moved back instead of sleeping. The extra 100 ms show that a fraction
    // above the limit does not count yet: 30 becomes 30100 ms.
    entered.value -= uint64_t(c.waited) * 1000 + 100;
    calls.set(r, col_start, time_ms_to_text(entered), false, false);
    acd(str("c1")).next_stage();
    EXPECT_EQ(ringing_agents("c1"),
              c.escalated ? std::vector<int>{ext[2]} : std::vector<int>{});
  }
}

TEST_F(queue_agents, selection) {
  // Accounts of 201..205 stand for 10..13 of the examples.
  const int a10 = ext[1], a11 = ext[2], a12 = ext[3], a13 = ext[4],
            a20 = ext[5];
  auto n = [](int a) { return std::to_string(a); };
  // col_usage names the least recently used agent first. For "idle", 11 and 13 are missing from
  // "12 10" and so come first, the higher one ahead: limit 2 gives 13 and 11. For "list", the
  // escalation agent 205 follows 201 and 202, so limit 1 over the free 202 and 205 gives 202
  // alone. An empty or "0" limit still chooses one agent.
  const struct {
    const char* algorithm;
    std::string agents, escagents, usage;
    const char* limit;
    std::set<int> free, chosen;
  } cases[] = {
      {"idle", "", "", n(a12) + " " + n(a10), "", {a10, a11, a12, a13}, {a13}},
      {"idle",
       "",
       "",
       n(a12) + " " + n(a10),
       "2",
       {a10, a11, a12, a13},
       {a11, a13}},
      {"idle",
       "",
       "",
       n(a12) + " " + n(a10),
       "4",
       {a10, a11, a12, a13},
       {a10, a11, a12, a13}},
      {"list", "201 202", "205", "", "1", {a11, a20}, {a11}},
      {"list", "201 202", "205", "", "2", {a11, a20}, {a11, a20}},
      {"list", "201 202", "205", "", "3/10", {a11, a20}, {a11, a20}},
      {"list", "nobody 202", "", "", "", {a11}, {a11}},
      {"list", "201", "", "", "0", {a10, a11}, {a10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.algorithm) + " " + c.limit);
    config(col_algorithm, c.algorithm);
    config(col_agents, c.agents.c_str());
    config(col_escagents, c.escagents.c_str());
    config(col_usage, c.usage.c_str());
    config(col_speed_limit, c.limit);
    caller("c1");
    fresh_log();
    EXPECT_EQ(acd(str("c1")).select_agents(group, c.free), c.chosen);
    if (c.agents.rfind("nobody", 0) == 0)
      EXPECT_TRUE(logged_at("ACD: User nobody not found", 3));
    calls.clear();
  }
  // The idle order: never used first (highest first), then least recently.
  config(col_algorithm, "idle");
  config(col_usage, (n(a12) + " " + n(a10)).c_str());
  caller("c1");
  std::vector<int> order;
  // A set hides the order of the choice, so the limit grows by one and each round adds the next
  // agent: 13, then 11, 12 and 10.
  for (const char* limit : {"1", "2", "3", "4"}) {
    config(col_speed_limit, limit);
    std::set<int> got =
        acd(str("c1")).select_agents(group, {a10, a11, a12, a13});
    for (int a : got)
      if (std::find(order.begin(), order.end(), a) == order.end())
        order.push_back(a);
  }
  EXPECT_EQ(order, (std::vector<int>{a13, a11, a12, a10}));
}

TEST_F(queue_agents, random_choice_takes_free_agents_only) {
  config(col_algorithm, "");
  config(col_speed_limit, "2");
  caller("c1");
  // 203 belongs to the group but is not free, and 204 is free but not in col_agents; the choice
  // has to follow the set it is given.
  std::set<int> free = {ext[1], ext[2], ext[4]};
  std::set<int> seen;
  // With two of three chosen, an even choice leaves a given agent out of one round in three, so
  // missing somebody in all 200 rounds is practically impossible.
  for (int i = 0; i < 200; ++i) {
    std::set<int> got = acd(str("c1")).select_agents(group, free);
    ASSERT_EQ(got.size(), 2u);
    for (int a : got) {
      EXPECT_TRUE(free.count(a));
      seen.insert(a);
    }
  }
  EXPECT_EQ(seen, free);
}

TEST_F(queue_agents, usage_moves_the_agent_to_the_end_once) {
  // Both entries of 5 are removed before one is appended; 11 is not in the list yet and is just
  // appended.
  config(col_usage, "7 5 9 5");
  acd_mark_agent_used(group, 5);
  EXPECT_EQ(s(acds.get(group, col_usage)), "7 9 5");
  acd_mark_agent_used(group, 11);
  EXPECT_EQ(s(acds.get(group, col_usage)), "7 9 5 11");
}

TEST_F(queue_agents, one_caller_offered_at_a_time_in_order_of_arrival) {
  for (int i = 1; i <= 3; ++i) set_extension(ext[i], col_agent_login, "false");
  // Three callers of one second: the earliest millisecond first, on a tie
  // the lower row.
  const char* starts[] = {"1000.500", "1000.20", "1000.20"};
  int rows[3];
  for (int i = 0; i < 3; ++i) {
    rows[i] = caller(("w" + std::to_string(i)).c_str());
    calls.set(rows[i], col_ivr_state, str("waiting"), false, false);
    calls.set(rows[i], col_start, str(starts[i]), false, false);
  }
  // The second argument is a row to pass over. Rows 1 and 2 tie at 20 ms and come before row 0 at
  // 500 ms, so row 1 is first, and row 2 follows once row 1 is passed over.
  EXPECT_EQ(acd_next_waiting_call(queue, 0), rows[1]);
  EXPECT_EQ(acd_next_waiting_call(queue, rows[1]), rows[2]);
  // While one is offered nobody else is.
  for (const char* state : {"next", "ringing"}) {
    calls.set(rows[0], col_ivr_state, str(state), false, false);
    EXPECT_EQ(acd_next_waiting_call(queue, 0), 0) << state;
    // Passing over the offered row lifts its block as well, so row 1 becomes next.
    EXPECT_EQ(acd_next_waiting_call(queue, rows[0]), rows[1]) << state;
  }
  // A call of another service that kept its queue columns does not count.
  calls.set(rows[0], col_type, c_type_attendant, false, false);
  EXPECT_EQ(acd_next_waiting_call(queue, 0), rows[1]);
}

TEST_F(queue_agents, policy_same_prefers_the_remembered_agent) {
  config(col_policy, "same");
  set_extension(ext[1], col_agent_login, "false");
  int older = caller("old");
  calls.set(older, col_ivr_state, str("waiting"), false, false);
  calls.set(older, col_start, str("1000.0"), false, false);
  int newer = caller("new");
  calls.set(newer, col_ivr_state, str("waiting"), false, false);
  calls.set(newer, col_start, str("2000.0"), false, false);
  int entry = adrbook.new_row(false);
  adrbook.set(entry, col_domain, str(d1, 1), false, false);
  // col_ivr_var4 ties the call to its address book entry. The older caller has none, so only the
  // newer one can be moved ahead.
  calls.set(newer, col_ivr_var4, str(entry, 1), false, false);
  const struct {
    const char* agent;
    int expected;
  } cases[] = {{"\"B\" <sip:202@d1.example>", newer},
               {"202", newer},
               {"<sip:201@d1.example>", older},  // logged out
               {"", older}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.agent);
    adrbook.set(entry, col_agent, str(c.agent), true, false);
    EXPECT_EQ(acd_next_waiting_call(queue, 0), c.expected);
  }
}

TEST_F(queue_agents, ringing_presents_the_caller_by_the_group_rule) {
  config(col_algorithm, "list");
  config(col_display, "Sales");
  config(col_from_header, "$g: $f$$$x");
  config(col_melody, "bell");
  auto sent = start("c1", "\"Bob \\\"B\\\"\" <sip:201@d1.example>;tag=9");
  auto dialogs = bus.named("StartDialog");
  ASSERT_EQ(dialogs.size(), 1u);
  // $g becomes the display name Sales, $f the caller's 201 and $$ a single dollar sign, while the
  // unknown $x leaves nothing. Only the beginning of the header is compared.
  EXPECT_EQ(dialogs[0].child("From").rfind("\"Sales: 201$\" <sip:201@", 0), 0u)
      << dialogs[0].child("From");
  EXPECT_EQ(ringing_agents("c1"), (std::vector<int>{ext[1]}));
}

TEST_F(queue_agents, limits_and_odd_numbers) {
  const struct {
    const char* text;
    int value;
  } cases[] = {{"", 0},
               {"x y", 0},
               {"/", 0},
               {"-5", -5},
               {"12abc", 12},
               {" 7", 7},
               {"99999999999", 1000000000}};
  for (const auto& c : cases)
    EXPECT_EQ(acd_number(str(c.text)), c.value) << c.text;
  // The limit for seconds is one day, far below the 1000000000 at which acd_number stops.
  EXPECT_EQ(acd_seconds(str("99999999999")), 86400);
}

}  // namespace
