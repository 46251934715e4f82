// Dial plans: the short notation, the evaluation by entry order and trunk
// field, failover modes and the check of entries.
#include "callcontrol/dial_plan.h"

#include <climits>

#include "../support/pbx_config.h"
#include "foundation/regex.h"

namespace {

// Follows a dialled number through a dial plan: the short notation becomes a regular expression,
// entries are tried by ascending preference, and the trunk field decides what a match yields. The
// fixture sets up the plan "office" as the domain's default and gives two trunks their hosts;
// entry() adds rows to it and eval() asks for the result as one account. Verdicts on entries are
// remembered outside the tables, so they are forgotten before and after each test. The tests
// without the fixture call the translation, the entry check and the regex step counter directly.
struct dial_plans : pbx_config {
  int plan = 0;
  void SetUp() override {
    pbx_config::SetUp();
    forget_dial_entry_verdicts();
    plan = dial_plan.new_row(false);
    dial_plan.set(plan, col_name, text("office"), true, false);
    domains.set(d1, col_default_dialplan, str(plan, 1), true, false);
    trunks.set(t1, col_reg_registrar, text("gw1.example"), true, false);
    trunks.set(t2, col_outbound_proxy, text("10.0.0.2:5060"), true, false);
  }
  void TearDown() override {
    forget_dial_entry_verdicts();
    pbx_config::TearDown();
  }
  // col_id holds the plan that the entry belongs to, not a number of its own; in_plan 0 stands for
  // "office". Returns the row, which also breaks ties between equal preferences.
  int entry(const char* preference, const char* trunk, const char* pattern,
            const char* replacement, int in_plan = 0) {
    int e = dial_plan_entry.new_row(false);
    dial_plan_entry.set(e, col_id, str(in_plan ? in_plan : plan, 1), false,
                        false);
    dial_plan_entry.set(e, col_preference, text(preference), false, false);
    dial_plan_entry.set(e, col_trunk, text(trunk), false, false);
    dial_plan_entry.set(e, col_pattern, text(pattern), false, false);
    dial_plan_entry.set(e, col_replacement, text(replacement), true, false);
    return e;
  }
  // The defaults restrict nothing: required 0 accepts any trunk, and INT_MIN lies below every
  // preference used here. Account 0 stands for the first extension.
  dial_plan_match eval(const char* user, int required = 0, int start = INT_MIN,
                       int account = 0) {
    uri u;
    u.set_scheme("sip");
    u.set_user(text(user));
    u.set_host("d1.example");
    return evaluate_dial_plan(account ? account : ext[1], u, required, start);
  }
};

// In the notation a lower-case x is a digit, a run of them becomes a count, and * takes the
// remaining digits. Digits before a * stay outside the capture, so 9* drops the 9, while a pattern
// without * captures the full number. Empty alternatives vanish and an unclosed bracket cuts the
// pattern off: 12[34 means 12. What does not fit the notation, such as 1XXX or +1xxx, is returned
// unchanged as an expression.
TEST(dial_notation, patterns) {
  const char* cases[][2] = {
      {"*", "^(\\+?[0-9]*)@.*"},
      {"9*", "^9([0-9]*)@.*"},
      {"+49*", "^\\+49([0-9]*)@.*"},
      {"+4930", "^(\\+4930)@.*"},
      {"", "^()@.*"},
      {"1xxx|2[0-4]x", "^(1[0-9]{3}|2[0-4][0-9])@.*"},
      {"[2-9]xxxxxx", "^([2-9][0-9]{6})@.*"},
      {"||1x", "^(1[0-9])@.*"},
      {"12[34", "^(12)@.*"},
      {"|", "|"},
      {"1XXX", "1XXX"},
      {"+1xxx", "+1xxx"},
      {"1x.5", "1x.5"},
  };
  for (auto& c : cases)
    EXPECT_EQ(s(dial_pattern_to_regex(str(c[0]))), c[1]) << c[0];
}

// An empty replacement sends the captured digits, and a * marks where they go. The plus is escaped
// because the result is itself a replacement text. Anything with a backslash or a full sip:
// address counts as finished and stays as it is.
TEST(dial_notation, replacements) {
  const char* cases[][2] = {
      {"", "sip:\\1@\\r;user=phone"},
      {"+49*", "sip:\\+49\\1@\\r;user=phone"},
      {"+4930", "sip:\\+4930@\\r;user=phone"},
      {"0*", "sip:0\\1@\\r;user=phone"},
      {"123", "sip:123@\\r;user=phone"},
      {"\\1", "\\1"},
      {"sip:\\1@gw.example", "sip:\\1@gw.example"},
  };
  for (auto& c : cases)
    EXPECT_EQ(s(dial_replacement_to_regex(str(c[0]))), c[1]) << c[0];
}

TEST_F(dial_plans, trunk_and_local_results) {
  // Each row: the only entry of the plan, the dialled user, the results.
  users.set(ext[1], col_param1, text("P1"), false, false);
  // Makes +12125550202 a local number. Then 92125550202 loses its 9, gains +1 and is found, while
  // 92125550999 takes the same path and finds no account.
  int plus_account = add_extension(d1, "+12125550202");
  // The trunk field selects the kind of result: a number names the trunk's row, * needs a local
  // account, + returns the replaced text itself, and - refuses. 1XXX is used as a plain,
  // unanchored and case-sensitive expression, so it matches inside 41XXX9; it has no group, which
  // leaves the user part empty.
  const struct {
    const char *trunk, *pattern, *replacement, *user;
    int trunk_result;
    const char* destination;
    bool local;
  } cases[] = {
      {"1", "*", "", "5551234", 1, "<sip:5551234@gw1.example;user=phone>", 0},
      {"1", "9*", "", "95551234", 1, "<sip:5551234@gw1.example;user=phone>", 0},
      {"1", "0*", "+49*", "0301234", 1,
       "<sip:+49301234@gw1.example;user=phone>", 0},
      {"2", "*", "", "5551234", 2, "<sip:5551234@10.0.0.2:5060;user=phone>", 0},
      {"1", "*", "sip:\\x-\\a@\\r", "77", 1, "<sip:P1-@gw1.example>", 0},
      {"1", "1XXX", "", "41XXX9", 1, "<sip:@gw1.example;user=phone>", 0},
      {"1", "1XXX", "", "41xxx9", 0, "", 0},
      {"+", "2xx", "\\1", "203", 0, "203", 0},
      {"+", "2xx", "", "203", 0, "", 0},
      {"*", "9*", "+1*", "92125550202", 0,
       "<sip:+12125550202@d1.example;user=phone>", 1},
      {"*", "9*", "+1*", "92125550999", 0, "", 0},
      {"1", "5*", "", "95551234", 0, "", 0},
      {"-", "9*", "", "95551234", 0, "", 0},
  };
  for (auto& c : cases) {
    dial_plan_entry.clear();
    forget_dial_entry_verdicts();
    entry("10", c.trunk, c.pattern, c.replacement);
    dial_plan_match m = eval(c.user);
    EXPECT_EQ(m.trunk, c.trunk_result) << c.pattern << " " << c.user;
    EXPECT_EQ(s(m.destination), c.destination) << c.pattern << " " << c.user;
    EXPECT_EQ(m.local, c.local) << c.pattern << " " << c.user;
  }
  (void)plus_account;
}

// Refusal and a failed local lookup differ. The "-" entry ends the search although both later
// entries match 919005551234 too. For 92125559999 the local lookup of +12125559999 fails, and the
// search goes on to preference 10.
TEST_F(dial_plans, refusal_stops_and_not_found_goes_on) {
  entry("1", "-", "91900*", "");
  entry("5", "*", "9*", "+1*");
  entry("10", "1", "9*", "");
  EXPECT_TRUE(eval("919005551234").destination.empty());
  EXPECT_EQ(count_log("Dialplan office: 919005551234@d1.example is not "
                      "allowed"),
            1);
  dial_plan_match m = eval("92125559999");
  EXPECT_EQ(m.trunk, t1);
  EXPECT_EQ(m.preference, 10);
  EXPECT_TRUE(logged_at(
      "Dialplan office: 92125559999@d1.example not found in the local system",
      8));
}

// The user's own plan goes before the domain's default, which the second extension falls back to.
// With neither, nothing matches and the log says so.
TEST_F(dial_plans, plan_choice) {
  int own = dial_plan.new_row(false);
  dial_plan.set(own, col_name, text("own"), true, false);
  entry("10", "1", "*", "", own);
  entry("10", "2", "*", "");
  users.set(ext[1], col_dial_plan, str(own, 1), true, false);
  EXPECT_EQ(eval("5").trunk, t1);
  EXPECT_EQ(eval("5", 0, INT_MIN, ext[2]).trunk, t2);
  domains.set(d1, col_default_dialplan, str::null, true, false);
  EXPECT_TRUE(eval("5", 0, INT_MIN, ext[2]).destination.empty());
  EXPECT_EQ(count_log("No dial plan for user 202 available"), 1);
}

TEST_F(dial_plans, order_failover_and_required_trunk) {
  // T5 is created after T3 but its entry is written first, so the expected T5 proves that the
  // entries' rows break the tie, not the trunks'.
  int t3 = add_trunk("T3", d1);
  int t5 = add_trunk("T5", d1);
  // Rows: 10 on T5 (row a), 10 on T3 (row b, later), 20 on T2. The equal
  // preferences go in row order.
  entry("10", str(t5, 1).c_str(), "*", "");
  entry("10", str(t3, 1).c_str(), "*", "");
  entry("20", "2", "*", "");
  dial_plan_match m = eval("5");
  EXPECT_EQ(m.trunk, t5);
  EXPECT_EQ(m.preference, 10);
  // The start value is exclusive: 10 passes over both entries of preference 10, including the T3
  // one that was never tried, and continues at 20.
  m = eval("5", 0, 10);
  EXPECT_EQ(m.trunk, t2);
  EXPECT_EQ(m.preference, 20);
  EXPECT_TRUE(eval("5", 0, 20).destination.empty());
  // A required trunk passes over the others' entries.
  EXPECT_EQ(eval("5", t2).trunk, t2);
  // ... while a "-" entry still decides.
  entry("15", "-", "5", "");
  // The two entries at 10 are passed over for their trunk, then 15 refuses before the wanted
  // trunk's entry at 20 is reached.
  EXPECT_TRUE(eval("5", t2).destination.empty());
}

// Compared as text, "10" would come before "9". As numbers the order is 0, 9, 10, so the search
// after 0 has to land on the entry of preference 9.
TEST_F(dial_plans, preference_text_orders_as_integer) {
  entry("9", "2", "*", "");
  entry("10", "1", "*", "");
  entry("x", "1", "*", "");  // no number: 0, first
  EXPECT_EQ(eval("5").preference, 0);
  EXPECT_EQ(eval("5", 0, 0).trunk, t2);
}

// Spaces around the number are ignored, and "1abc" still names trunk 1 but keeps its replacement
// as written: there a doubled backslash yields one backslash and \r the host. Text without a
// leading number, 0 and negative numbers name no trunk.
TEST_F(dial_plans, trunk_fields) {
  const struct {
    const char* field;
    int trunk;
    const char* destination;
  } cases[] = {
      {" 1 ", 1, "<sip:5@gw1.example;user=phone>"},
      {"1abc", 1, "<sip:\\1@gw1.example>"},
      {"abc", 0, ""},
      {"0", 0, ""},
      {"-5", 0, ""},
  };
  for (auto& c : cases) {
    dial_plan_entry.clear();
    forget_dial_entry_verdicts();
    // A replacement the "1abc" field keeps as written.
    entry("10", c.field, "*",
          std::string(c.field) == "1abc" ? "sip:\\\\1@\\r" : "");
    dial_plan_match m = eval("5");
    EXPECT_EQ(m.trunk, c.trunk) << c.field;
    EXPECT_EQ(s(m.destination), c.destination) << c.field;
  }
}

// The mode only_5xx also covers 408, the timeout, and except_busy holds back just 486 among the
// codes tried. An empty or unknown mode behaves like "never".
TEST_F(dial_plans, failover_modes) {
  const struct {
    const char* mode;
    int code;
    bool allowed;
  } cases[] = {
      {"always", 486, true},      {"always", 404, true},
      {"only_5xx", 503, true},    {"only_5xx", 500, true},
      {"only_5xx", 408, true},    {"only_5xx", 486, false},
      {"only_5xx", 404, false},   {"except_busy", 404, true},
      {"except_busy", 503, true}, {"except_busy", 486, false},
      {"never", 503, false},      {"", 503, false},
      {"x", 503, false},
  };
  for (auto& c : cases) {
    trunks.set(t1, col_failover, text(c.mode), false, false);
    EXPECT_EQ(trunk_failover_allowed(t1, c.code), c.allowed)
        << c.mode << " " << c.code;
  }
}

// An entry is refused when its expression does not compile, takes too many steps, or contains "!",
// which delimits the parts of a substitution. 12[34 passes because the notation cuts it to 12,
// while ^[12 is taken as an expression with an open bracket.
TEST(dial_entry_check, verdicts) {
  const struct {
    const char *trunk, *pattern, *replacement;
    bool accepted;
  } cases[] = {
      {"1", "^.*.*.*.*.*.*1@", "x", false},
      {"1", "^(1|2", "x", false},
      {"1", "^[12", "x", false},
      {"1", "9!*", "", false},
      {"1", "9*", "a!b", false},
      {"1", "*", "", true},
      {"1", "9*", "", true},
      {"1", "+49*", "0*", true},
      {"1", "1xxx|2[0-4]x", "", true},
      {"1", "[2-9]xxxxxx", "", true},
      {"1", "12[34", "", true},
      {"1", "^(0*)*1@.*", "x", true},
      {"1", "^(00|011)([0-9]+)@.*", "\\2", true},
      {"1", "1XXX", "", true},
      {"-", "", "", true},
  };
  for (auto& c : cases)
    EXPECT_EQ(
        dial_entry_refusal(str(c.trunk), str(c.pattern), str(c.replacement))
            .empty(),
        c.accepted)
        << c.pattern << " " << c.replacement;
}

TEST_F(dial_plans, refused_entry_is_skipped_and_logged_once) {
  int bad = entry("5", "1", "^.*.*.*.*.*.*1@", "x");
  entry("10", "2", "*", "");
  check_dial_plan_entries();
  std::string line = "Dialplan office: entry " + std::to_string(bad) +
                     " (preference 5) refused: the match takes too many steps";
  EXPECT_TRUE(logged_at(line, 2));
  // The refused entry comes first by preference, so each evaluation meets it, skips it and must
  // not log it again.
  for (int i = 0; i < 3; i++) EXPECT_EQ(eval("5551").trunk, t2);
  EXPECT_EQ(count_log(line), 1);
  // Changed in the table: checked again at its next use, now accepted.
  dial_plan_entry.set(bad, col_pattern, text("555*"), true, false);
  // 555* now matches 5551, and preference 5 comes before 10, so the trunk changes with no call to
  // forget the verdicts.
  EXPECT_EQ(eval("5551").trunk, t1);
}

TEST_F(dial_plans, long_destination_matches_nothing) {
  entry("10", "1", "*", "");
  // The limit is 64 characters: 65 are refused and logged by their first 64, and exactly 64 still
  // go out.
  EXPECT_TRUE(eval(std::string(65, '1').c_str()).destination.empty());
  EXPECT_EQ(count_log("Dialplan: Destination " + std::string(64, '1') +
                      " is too long"),
            1);
  EXPECT_EQ(eval(std::string(64, '1').c_str()).trunk, t1);
}

// The steps are handed back through the last argument. Forty zeros without a 1 make the chained .*
// try ever new splits; the search gives up after the limit of 1000 and returns an empty text, just
// as if nothing had matched, so the count is what tells the two apart.
TEST(dial_regex, counted_substitution_reports_steps) {
  long steps = 0;
  regex_variables none;
  EXPECT_EQ(
      s(regex_substitute_counted(str("95551@h"), str("!^9([0-9]*)@.*!\\1!i"),
                                 none, regex_step_limit, true, steps)),
      "5551");
  EXPECT_GT(steps, 0);
  long limited = 0;
  EXPECT_TRUE(regex_substitute_counted(str(std::string(40, '0').c_str()) + "@h",
                                       str("!^.*.*.*.*.*.*1@!x!"), none, 1000,
                                       true, limited)
                  .empty());
  EXPECT_GT(limited, 1000);
}

}  // namespace
