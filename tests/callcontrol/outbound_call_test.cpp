// Placing an outgoing leg: the results by what the dial plan found, the
// StartDialog of a trunk and a loopback leg element by element with the new
// row, withholding the caller's identity, and the CO lines of a trunk.
#include <climits>

#include "callcontrol/co_lines.h"
#include "callcontrol/dial_plan.h"
#include "callcontrol/extcall.h"
#include "config/account_lookups.h"
#include "foundation/clock.h"
#include "leg_fixture.h"

namespace {

struct placement : leg_fixture {
  int plan = 0;
  int caller = 0;
  const char* key = "a@h#1";
  void SetUp() override {
    leg_fixture::SetUp();
    forget_dial_entry_verdicts();
    plan = dial_plan.new_row(false);
    dial_plan.set(plan, col_name, text("office"), true, false);
    domains.set(d1, col_default_dialplan, str(plan, 1), true, false);
    trunks.set(t1, col_reg_registrar, text("gw1.example"), false, false);
    trunks.set(t1, col_reg_user, text("2125550100"), false, false);
    trunks.set(t1, col_reg_pass, text("gwpass"), false, false);
    trunks.set(t1, col_outbound_proxy, text("10.0.0.1:5062"), false, false);
    trunks.set(t1, col_privacy, text("rfc3325"), false, false);
    trunks.set(t1, col_glob, text("nanpa"), false, false);
    trunks.set(t1, col_codecs, text("8 0"), true, false);
    trunks.set(t2, col_domain, str(d1, 1), false, false);
    trunks.set(t2, col_reg_registrar, text("gw2.example"), true, false);
    caller = leg(key, "", ext[1], d1);
    calls.set(caller, col_from, text("\"Ann\" <sip:201@d1.example>;tag=f1"),
              false, false);
    calls.set(caller, col_to, text("<sip:95551234@d1.example>"), true, false);
  }
  void TearDown() override {
    forget_dial_entry_verdicts();
    leg_fixture::TearDown();
  }
  void entry(const char* preference, const char* trunk, const char* pattern,
             const char* replacement) {
    int e = dial_plan_entry.new_row(false);
    dial_plan_entry.set(e, col_id, str(plan, 1), false, false);
    dial_plan_entry.set(e, col_preference, text(preference), false, false);
    dial_plan_entry.set(e, col_trunk, text(trunk), false, false);
    dial_plan_entry.set(e, col_pattern, text(pattern), false, false);
    dial_plan_entry.set(e, col_replacement, text(replacement), true, false);
  }
  int place(const char* destination, int account = 0,
            const char* confirm = "") {
    int matched = 0;
    return extcall::start(caller, account ? account : ext[1], str(destination),
                          str(confirm), INT_MIN, matched);
  }
  int new_leg() {
    row_set legs = calls.select(col_reference, str(key), table::all, 0, false);
    return legs.empty() ? 0 : *legs.rbegin();
  }
  int add_line(int trunk, const char* type = "") {
    int l = colines.new_row(false);
    colines.set(l, col_trunk, str(trunk, 1), false, false);
    colines.set(l, col_type, text(type), false, false);
    return l;
  }
  void seize(int line, int account, int64_t ago_ms) {
    colines.set(line, col_user, str(account, 1), false, false);
    rtimestamp at(rtimestamp::now().value - ago_ms * 1000000);
    colines.set(line, col_ts, at.to_hex(), false, false);
  }
};

TEST_F(placement, trunk_leg_start_dialog_and_row) {
  entry("10", "1", "9*", "");
  ASSERT_EQ(place("sip:912125551234@d1.example", 0, "5"), 0);
  auto sent = bus.drain();
  ASSERT_EQ(sent.size(), 1u);
  const bus_command& m = sent[0];
  ASSERT_EQ(m.name, "StartDialog");
  int leg = new_leg();
  ASSERT_NE(leg, 0);
  std::string id = col(leg, col_id);
  std::vector<std::pair<std::string, std::string>> want = {
      {"CallID", id},
      {"AlertInfo", ""},
      {"URI", "sip:2125551234@gw1.example;user=phone"},
      {"From", t(calls.get(leg, col_from))},
      {"To", t(calls.get(leg, col_to))},
      {"Identity", "<sip:2125550100@gw1.example>"},
      {"PrivacyStyle", "rfc3325"},
      {"OutboundProxy", "sip:10.0.0.1:5062"},
      {"Trunk", std::to_string(t1)},
      {"OtherSide", key},
      {"Username", "2125550100"},
      {"Password", "gwpass"},
      {"AnalyseDTMF", "true"},
      {"Codec", "8 0"},
      {"CodecLock", "true"},
  };
  EXPECT_EQ(m.children, want);
  EXPECT_EQ(col(leg, col_trunk), std::to_string(t1));
  EXPECT_EQ(col(leg, col_rc), std::to_string(ext[1]));
  EXPECT_EQ(col(leg, col_rf), "912125551234");
  EXPECT_EQ(col(leg, col_cdr_callid), key);
  EXPECT_EQ(col(leg, col_cdr_dest), "912125551234");
  EXPECT_EQ(col(leg, col_consym), "5");
  EXPECT_EQ(col(leg, col_domain), std::to_string(d1));
  EXPECT_EQ(col(leg, col_reference), key);
  for (const str* c : {&col_rp, &col_rd, &col_cost})
    EXPECT_EQ(col(leg, *c), "");
}

TEST_F(placement, loopback_leg_start_dialog_and_row) {
  int own = add_extension(d1, "+12125550202");
  entry("5", "*", "9212555*", "+1212555*");
  calls.set(caller, col_secure, text("true"), true, false);
  ASSERT_EQ(place("sip:92125550202@d1.example"), 0);
  auto sent = bus.drain();
  ASSERT_EQ(sent.size(), 1u);
  int leg = new_leg();
  std::string dest = "<sip:+12125550202@d1.example;user=phone>";
  std::vector<std::pair<std::string, std::string>> want = {
      {"CallID", col(leg, col_id)},
      {"AlertInfo", ""},
      {"URI", "sip:+12125550202@d1.example;user=phone"},
      {"From", "\"Ann\" <sip:201@d1.example>;tag=f1"},
      {"To", dest},
      {"Identity", t(user_name_addr(ext[1], str::null))},
      {"PrivacyStyle", "rfc3325"},
      {"OutboundProxy", "sip:loopback"},
      {"Trunk", "0"},
      {"OtherSide", key},
      {"Secure", "true"},
      {"AnalyseDTMF", "false"},
      {"CodecLock", "false"},
  };
  EXPECT_EQ(sent[0].children, want);
  EXPECT_EQ(col(leg, col_trunk), "lo");
  EXPECT_EQ(col(leg, col_to), dest);
  EXPECT_EQ(col(leg, col_secure), "true");
  EXPECT_EQ(col(leg, col_cdr_dest), "92125550202");
  EXPECT_EQ(col(leg, col_rc), "");
  (void)own;
}

TEST_F(placement, results_by_what_the_plan_found) {
  rates.set(rates.new_row(false), col_trunk, str(t2, 1), true, false);
  int hunt_row = hunts.new_row(false);
  add_account(d1, t_hunts, "300", hunt_row);
  for (int r : registrations.rows(table::all, 0, false))
    registrations.set(r, col_tuser, str(ext[2], 1), true, false);
  const struct {
    const char* trunk;
    const char* pattern;
    const char* replacement;
    const char* dialled;
    int result;
    bool leg;
  } cases[] = {
      {"1", "8*", "", "95551234", 1, false},   // no match
      {"2", "9*", "", "95551234", 2, false},   // rates, none applies
      {"+", "2xx", "\\1", "202", 0, true},     // a registered extension
      {"+", "2xx", "\\1", "203", 4, false},    // no registration
      {"+", "3xx", "\\1", "300", 5, false},    // a hunt group: routing
      {"77", "9*", "", "95551234", 1, false},  // a deleted trunk, no account
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.dialled);
    dial_plan_entry.clear();
    forget_dial_entry_verdicts();
    calls.clear();
    caller = leg(key, "", ext[1], d1);
    calls.set(caller, col_from, text("<sip:201@d1.example>;tag=f1"), true,
              false);
    entry("10", c.trunk, c.pattern, c.replacement);
    bus.drain();
    EXPECT_EQ(place(c.dialled), c.result);
    EXPECT_EQ(new_leg() != 0, c.leg);
  }
  EXPECT_TRUE(
      logged("Dialplan: <sip:5551234@;user=phone> is no account of "
             "domain d1.example"));
}

TEST_F(placement, withholding_the_callers_identity) {
  entry("10", "1", "*", "");
  domains.set(d1, col_e911, text("112 999"), true, false);
  int card = users.get(card_account, col_id).to_int();
  callingcards.set(card, col_block_cid, text("true"), true, false);
  const struct {
    const char* clip;
    int account;
    const char* block;  // the extension's block_cid
    const char* dialled;
    bool hidden;
  } cases[] = {
      {"true", 0, "", "5551234", true},
      {"", 0, "true", "5551234", true},
      {"", 0, "true", "911", false},
      {"", 0, "true", "112", false},
      {"", 0, "", "5551234", false},
      {"", 1, "", "5551234", true},       // the card's block_cid
      {"", 2, "true", "5551234", false},  // the attendant: never
  };
  for (auto& c : cases) {
    calls.clear();
    caller = leg(key, "", ext[1], d1);
    calls.set(caller, col_from, text("<sip:201@d1.example>;tag=f1"), false,
              false);
    calls.set(caller, col_clip, text(c.clip), true, false);
    set_extension(ext[1], col_block_cid, c.block);
    int account = c.account == 1   ? card_account
                  : c.account == 2 ? attendant_account
                                   : ext[1];
    bus.drain();
    ASSERT_EQ(place(c.dialled, account), 0) << c.dialled;
    auto sent = bus.drain();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().has("CLIP"), c.hidden)
        << c.dialled << " " << c.account << " " << c.block;
  }
}

TEST_F(placement, secure_emergency_and_redirect) {
  entry("10", "1", "*", "");
  calls.set(caller, col_secure, text("true"), false, false);
  calls.set(caller, col_priority, text("911"), false, false);
  calls.set(caller, col_extension, str::null, true, false);
  trunks.set(t1, col_redirect, text("true"), true, false);
  ASSERT_EQ(place("5551234"), 0);
  auto sent = bus.drain();
  EXPECT_EQ(sent.back().child("Secure"), "true");
  EXPECT_EQ(sent.back().child("AcceptRedirect"), "true");
  EXPECT_TRUE(
      logged("Using \"Ann\" <sip:201@d1.example>;tag=f1 as redirect "
             "source address"));
  EXPECT_TRUE(logged("Charge user 201 for redirecting calls"));
  trunks.set(t1, col_trusted, text("true"), true, false);
  ASSERT_EQ(place("5551234"), 0);
  EXPECT_FALSE(bus.drain().back().has("Secure"));
}

// The CO lines of a trunk: which line a call gets, expiry of seizures and
// the mail when all are busy.
TEST_F(placement, co_line_allocation) {
  int line = -1;
  EXPECT_TRUE(co_line_allocate(t1, str("i"), line, ext[1]));
  EXPECT_EQ(line, 0);  // no lines
  int a = add_line(t1, "i");
  int b = add_line(t1);
  int c = add_line(t1, "o");
  // The caller's own recent seizure of an "i" line is used for it.
  seize(a, ext[1], 3000);
  EXPECT_TRUE(co_line_allocate(t1, str("i"), line, ext[1]));
  EXPECT_EQ(line, a);
  // Bound to a call, the own seizure is not handed out again.
  colines.set(a, col_call, text("9"), false, false);
  EXPECT_TRUE(co_line_allocate(t1, str("i"), line, ext[1]));
  EXPECT_EQ(line, b);
  colines.set(a, col_call, str::null, false, false);
  // A foreign seizure 60.4 s old holds, one 60.6 s old lapses and is taken.
  colines.set(a, col_user, str::null, false, false);
  seize(b, ext[2], 60400);
  EXPECT_TRUE(co_line_allocate(t1, str("i"), line, ext[1]));
  EXPECT_EQ(line, c);
  seize(b, ext[2], 60600);
  EXPECT_TRUE(co_line_allocate(t1, str("i"), line, ext[1]));
  EXPECT_EQ(line, b);
  EXPECT_EQ(col(0, col_user), "");
  EXPECT_TRUE(colines.get(b, col_user).empty());
  // A seizure ahead of the clock counts as expired; an unreadable stamp as 0.
  colines.set(b, col_user, str(ext[2], 1), false, false);
  colines.set(b, col_ts, text("zz"), false, false);
  EXPECT_TRUE(co_line_expire(b));
  // All busy: false, and one mail naming every line.
  int la = add_account(d1, t_colines, "la", a);
  int lb = add_account(d1, t_colines, "lb", b);
  int lc = add_account(d1, t_colines, "lc", c);
  (void)la, (void)lb, (void)lc;
  for (int l : {a, b, c}) colines.set(l, col_call, text("7"), false, false);
  trunks.set(t1, col_send_email, text("true"), true, false);
  forget_log();
  EXPECT_FALSE(co_line_allocate(t1, str("o"), line, ext[1]));
  auto mails = stand_ins("send_system_email");
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].find("CO-line allocation failed on trunk T1"),
            std::string::npos);
  str list, subscribe;
  co_lines_of_trunk(t1, list, subscribe);
  EXPECT_EQ(t(list), "la:i lb lc:o");
}

TEST_F(placement, all_lines_busy_fails_over_or_refuses) {
  entry("10", "1", "9*", "");
  entry("20", "2", "9*", "");
  int l = add_line(t1);
  colines.set(l, col_call, text("7"), true, false);
  for (const char* mode : {"never", "always", "except_busy", "only_5xx"}) {
    trunks.set(t1, col_failover, text(mode), true, false);
    bus.drain();
    int result = place("95551234");
    auto sent = bus.drain();
    if (std::string(mode) == "never") {
      EXPECT_EQ(result, 4) << mode;
      EXPECT_TRUE(sent.empty()) << mode;
    } else {
      EXPECT_EQ(result, 0) << mode;
      ASSERT_FALSE(sent.empty()) << mode;
      EXPECT_EQ(sent.back().child("Trunk"), std::to_string(t2)) << mode;
    }
  }
  // A free line is bound to the new leg.
  colines.set(l, col_call, str::null, true, false);
  trunks.set(t1, col_failover, text("never"), true, false);
  ASSERT_EQ(place("95551234"), 0);
  EXPECT_EQ(colines.get(l, col_call).to_int(), new_leg());
}

// An unauthenticated trunk caller has no account, so no dial plan: an
// outside number never reaches a trunk.
TEST_F(placement, a_caller_without_account_dials_nothing) {
  entry("10", "1", "*", "");
  forget_log();
  int matched = 0;
  EXPECT_EQ(extcall::start(caller, 0, str("95551234"), str(), INT_MIN, matched),
            1);
  EXPECT_TRUE(bus.drain().empty());
}

// A call its trunk took by its domain alone may not leave through a trunk,
// whoever places the leg (its own dialling, a forward, a transfer), while a
// local destination stays open; a call from a trunk that goes out through
// one is logged.
TEST_F(placement, a_caller_known_by_the_trunk_domain_never_goes_out) {
  entry("10", "1", "9*", "");
  entry("20", "*", "5*", "");
  calls.set(caller, col_trunk_by_domain, str(t2, 1), false, false);
  forget_log();
  EXPECT_EQ(place("912125551234"), extcall_forbidden);
  EXPECT_TRUE(bus.drain().empty());
  EXPECT_EQ(new_leg(), 0);
  EXPECT_TRUE(
      logged("Call a@h#1 from trunk T2 by its domain alone: 912125551234 "
             "refused"));

  // Through the system itself: a local destination.
  EXPECT_EQ(place("5202"), extcall_started);
  bus.drain();
  // A secondary leg of such a call is held to it too.
  int second = leg("b@h#2", key, ext[1], d1);
  int matched = 0;
  EXPECT_EQ(extcall::start(second, ext[1], str("912125551234"), str(), INT_MIN,
                           matched),
            extcall_forbidden);
  EXPECT_TRUE(bus.drain().empty());

  // Taken by an address: out it goes, and the log says so.
  calls.set(caller, col_trunk_by_domain, str(), false, false);
  calls.set(caller, col_trunk, str(t2, 1), false, false);
  forget_log();
  EXPECT_EQ(place("912125551234"), extcall_started);
  EXPECT_EQ(bus.drain().size(), 1u);
  EXPECT_EQ(count_log("Call a@h#1 from trunk T2 goes out to 912125551234 on "
                      "trunk T1"),
            1);
}

}  // namespace
