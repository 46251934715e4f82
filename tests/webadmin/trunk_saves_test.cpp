// Saving trunks from the form and from SOAP, their UUIDs, and deleting them.
#include "webadmin/trunk_saves.h"

#include <set>
#include <string>

#include "../support/bus_recorder.h"
#include "../support/pbx_config.h"
#include "webadmin/trunks.h"

namespace {

using args = std::map<str, str>;

// Calls the form and SOAP saves directly with a map of arguments and checks the trunk row, the
// refusal flags in the session and the commands on the bus. The session stands on d1, and that
// domain decides which trunks may be changed and which names are taken. A save writes the row
// number back into its map under "trunk"; passing that number in again changes the same trunk. The
// table's callback is trunk_changed while a test runs, and it is removed before the base fixture
// is torn down.
struct trunk_saves : pbx_config {
  bus_recorder bus;
  http_session session;
  void SetUp() override {
    pbx_config::SetUp();
    trunks.set_callback(trunk_changed);
    session.level = 0;
    session.variable(str("domain")) = str(d1, 1);
  }
  void TearDown() override {
    trunks.set_callback(nullptr);
    pbx_config::TearDown();
  }
  // Looking up a missing variable with [] adds it empty, which reads as not true.
  bool var_true(const char* name) {
    return session.variables[str(name)] == str::t;
  }
  // The map is taken by value because the save writes into it, so callers can pass a braced list
  // and still get the row number.
  int save(args a) {
    save_trunk_form(session, a);
    last = a;
    return a[str("trunk")].to_int();
  }
  args last;
};

TEST_F(trunk_saves, names_are_checked) {
  // A null refusal means that the name is saved. Names are trimmed before the check, so three
  // spaces count as empty and " New trunk_1.x " is stored without its outer spaces.
  struct {
    const char* name;
    const char* refusal;
  } cases[] = {{"a/b", "dom_name"},
               {"a#b", "dom_name"},
               {"   ", "dom_name"},
               {"", "dom_name"},
               {"T1", "dom_exists"},
               {"T2", nullptr},  // T2 is a trunk of the other domain
               {" New trunk_1.x ", nullptr}};
  for (auto& c : cases) {
    session.variables.erase(str("name"));
    int before = trunks.size();
    args a{{str("name"), str(c.name)}};
    save_trunk_form(session, a);
    if (c.refusal) {
      EXPECT_TRUE(var_true(c.refusal)) << c.name;
      EXPECT_EQ(session.variables[str("name")], trim(str(c.name), str::lws));
      EXPECT_EQ(trunks.size(), before) << c.name;
      EXPECT_EQ(a.count(str("trunk")), 0u) << c.name;
    } else {
      int row = a[str("trunk")].to_int();
      ASSERT_NE(row, 0) << c.name;
      EXPECT_EQ(trunks.get(row, col_name), trim(str(c.name), str::lws));
      EXPECT_EQ(trunks.get(row, col_domain), str(d1, 1));
      // The loop does not reset these flags after refusals such as "T1", so the save itself has to
      // clear them.
      EXPECT_FALSE(var_true("dom_name"));
      EXPECT_FALSE(var_true("dom_exists"));
      EXPECT_EQ(session.variables.count(str("name")), 0u);
    }
  }
  // Its own name on the same trunk; another trunk's name refused.
  int t3 = save({{str("name"), str("T3")}});
  EXPECT_EQ(save({{str("name"), str("T3")}, {str("trunk"), str(t3, 1)}}), t3);
  EXPECT_FALSE(var_true("dom_exists"));
  save({{str("name"), str("T1")}, {str("trunk"), str(t3, 1)}});
  EXPECT_TRUE(var_true("dom_exists"));
  EXPECT_EQ(trunks.get(t3, col_name), str("T3"));
}

TEST_F(trunk_saves, uuid_layout_and_kept) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    std::string u = make_urn_uuid().c_str();
    // Nine characters of prefix and 36 of UUID, which are 32 hex digits and four dashes.
    ASSERT_EQ(u.size(), 45u);
    ASSERT_EQ(u.substr(0, 9), "urn:uuid:");
    std::string id = u.substr(9);
    for (int dash : {8, 13, 18, 23}) ASSERT_EQ(id[dash], '-') << u;
    for (size_t k = 0; k < id.size(); ++k)
      if (k != 8 && k != 13 && k != 18 && k != 23)
        ASSERT_TRUE(std::string("0123456789abcdef").find(id[k]) !=
                    std::string::npos)
            << u;
    // Position 14 holds the version, 4 for random UUIDs. Position 19 holds the variant, whose two
    // top bits are 10, which leaves 8, 9, a or b.
    ASSERT_EQ(id[14], '4') << u;
    ASSERT_TRUE(std::string("89ab").find(id[19]) != std::string::npos) << u;
    seen.insert(u);
  }
  EXPECT_EQ(seen.size(), 1000u);
  int t = save({{str("name"), str("P")}});
  str uuid = trunks.get(t, col_uuid);
  EXPECT_EQ(uuid.length(), 45);
  save({{str("name"), str("P")}, {str("trunk"), str(t, 1)}});
  EXPECT_EQ(trunks.get(t, col_uuid), uuid);
}

// Argument and column names can differ, as with reg_global and pass1. Some values are cut to their
// first word: " acc more" is stored as "acc" and "h1 h2" as "h1", while the display name "Prov
// ider" stays whole.
TEST_F(trunk_saves, every_column_from_its_argument) {
  // (column, form argument, value given, value stored)
  struct row {
    const str* column;
    const char* argument;
    const char* given;
    const char* stored;
  } rows[] = {
      {&col_type, "type", "gateway", "gateway"},
      {&col_dir, "dir", "io", "io"},
      {&col_global, "reg_global", "true", "true"},
      {&col_reg_display, "reg_display", "Prov ider", "Prov ider"},
      {&col_reg_account, "reg_account", " acc more", "acc"},
      {&col_reg_registrar, "reg_registrar", "h1 h2", "h1"},
      {&col_reg_keep, "reg_keep", "30 s", "30"},
      {&col_reg_user, "reg_user", "u1 u2", "u1"},
      {&col_icid, "icid", "i1 i2", "i1"},
      {&col_require, "require", "a b", "a b"},
      {&col_outbound_proxy, "outbound_proxy", "sip:p x", "sip:p"},
      {&col_remote_party, "remote_party", "rp", "rp"},
      {&col_dial_extension, "dial_extension", "de", "de"},
      {&col_prefix, "prefix", "9", "9"},
      {&col_trusted, "trusted", "true", "true"},
      {&col_redirect, "redirect", "r", "r"},
      {&col_rfcrtp, "rfcrtp", "true", "true"},
      {&col_analog, "analog", "false", "false"},
      {&col_dtmf, "dtmf", "rfc", "rfc"},
      {&col_send_email, "send_email", "true", "true"},
      {&col_use_uuid, "use_uuid", "true", "true"},
      {&col_use_epid, "use_epid", "true", "true"},
      {&col_ring180, "ring180", "true", "true"},
      {&col_failover, "failover", "f", "f"},
      {&col_privacy, "privacy", "p", "p"},
      {&col_glob, "glob", "g", "g"},
      {&col_request_timeout, "request_timeout", "4000", "4000"},
      {&col_codecs, "codecs", "0 8", "0 8"},
      {&col_codec_lock, "codec_lock", "true", "true"},
      {&col_expires, "expires", "600", "600"},
      {&col_from_user, "from_user", "fu", "fu"},
      {&col_tel, "tel", "t", "t"},
      {&col_reg_pass, "pass1", "secret", "secret"},
  };
  // The table supplies pass1; pass2 has to be added here with the same value, or the password
  // would not be stored.
  args a{{str("name"), str("Full")}, {str("pass2"), str("secret")}};
  for (auto& r : rows) a[str(r.argument)] = str(r.given);
  int t = save(a);
  ASSERT_NE(t, 0);
  for (auto& r : rows)
    EXPECT_EQ(trunks.get(t, *r.column), str(r.stored)) << r.argument;
  // A missing argument writes an empty value.
  save({{str("name"), str("Full")}, {str("trunk"), str(t, 1)}});
  // The password is left out because a form without the pair keeps it. The other columns are
  // emptied, so a caller that wants to change one field has to send them all.
  for (auto& r : rows)
    if (r.column != &col_reg_pass)
      EXPECT_EQ(trunks.get(t, *r.column), str()) << r.argument;
}

TEST_F(trunk_saves, password_pairs) {
  int t = save({{str("name"), str("P")},
                {str("pass1"), str("one")},
                {str("pass2"), str("one")}});
  EXPECT_EQ(trunks.get(t, col_reg_pass), str("one"));
  // The cases work on one trunk in turn. The first three expect the "one" saved above, so the pair
  // that changes it has to come last.
  struct {
    const char* p1;
    const char* p2;
    const char* stored;
  } cases[] = {{"", "", "one"},          // empty fields keep it
               {"two", "three", "one"},  // different values keep it
               {"two", "", "one"},
               {"four", "four", "four"}};
  for (auto& c : cases) {
    save({{str("name"), str("P")},
          {str("trunk"), str(t, 1)},
          {str("pass1"), str(c.p1)},
          {str("pass2"), str(c.p2)}});
    EXPECT_EQ(trunks.get(t, col_reg_pass), str(c.stored)) << c.p1 << c.p2;
  }
}

TEST_F(trunk_saves, another_domains_trunk_and_missing_rows_are_left) {
  trunks.set(t2, col_reg_pass, str("theirs"), true, false);
  save({{str("name"), str("Mine")},
        {str("trunk"), str(t2, 1)},
        {str("pass1"), str("x")},
        {str("pass2"), str("x")}});
  EXPECT_EQ(trunks.get(t2, col_name), str("T2"));
  EXPECT_EQ(trunks.get(t2, col_reg_pass), str("theirs"));
  EXPECT_EQ(trunks.get(t2, col_domain), str(d2, 1));
  EXPECT_TRUE(
      logged_at("Did not save trunk because domain is not the same", 1));
  int before = trunks.size();
  // A map without "trunk" creates one, but a number without a row, or a text that is no number, is
  // refused and adds nothing.
  save({{str("name"), str("Ghost")}, {str("trunk"), str("999")}});
  save({{str("name"), str("Ghost")}, {str("trunk"), str("x")}});
  EXPECT_EQ(trunks.size(), before);
  EXPECT_FALSE(trunks.row_exists(999));
}

TEST_F(trunk_saves, setup_trunk_after_each_save_with_co_lines) {
  // Commands from the set-up may still be queued. They are delivered first and then dropped, since
  // clearing alone could let them arrive later.
  bus.drain();
  bus.commands.clear();
  int t = save({{str("name"), str("P")},
                {str("reg_registrar"), str("127.0.0.1:5070")},
                {str("co_lines"), str("l1 l2")},
                {str("dialog_permission"), str("201")}});
  bus.drain();
  std::vector<bus_command> setups = bus.named("SetupTrunk");
  ASSERT_FALSE(setups.empty());
  EXPECT_EQ(setups.front().child("Name"), std::to_string(t));
  EXPECT_EQ(setups.front().child("Registrar"), "127.0.0.1:5070");
  EXPECT_EQ(colines.count(col_trunk, str(t, 1)), 2);

  // Deleting: the CO-line accounts, the entries that used it, one
  // DeleteTrunk.
  int plan = dial_plan.new_row(false);
  dial_plan.set(plan, col_domain, str(d1, 1), true, false);
  int used = dial_plan_entry.new_row(false);
  dial_plan_entry.set(used, col_id, str(plan, 1), false, false);
  dial_plan_entry.set(used, col_trunk, str(t, 1), true, false);
  // Same dial plan, other trunk: this entry must outlive the deletion, which goes by trunk and not
  // by plan.
  int other = dial_plan_entry.new_row(false);
  dial_plan_entry.set(other, col_id, str(plan, 1), false, false);
  dial_plan_entry.set(other, col_trunk, str(t1, 1), true, false);
  // The two CO lines have accounts in users besides their rows in colines, and the deletion has to
  // remove both.
  int accounts = users.count(col_type, t_colines);
  ASSERT_EQ(accounts, 2);
  bus.commands.clear();
  EXPECT_TRUE(delete_trunk(t));
  bus.drain();
  EXPECT_FALSE(trunks.row_exists(t));
  EXPECT_EQ(users.count(col_type, t_colines), 0);
  EXPECT_EQ(colines.count(col_trunk, str(t, 1)), 0);
  EXPECT_FALSE(dial_plan_entry.row_exists(used));
  EXPECT_TRUE(dial_plan_entry.row_exists(other));
  std::vector<bus_command> deleted = bus.named("DeleteTrunk");
  // Several rows go with the trunk, yet the bus is told once. The earlier commands were cleared,
  // so this count belongs to the deletion.
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0].child("Name"), std::to_string(t));
}

TEST_F(trunk_saves, soap_save_takes_column_names) {
  // The keys are column names here: "global" where the form has "reg_global", and "reg_pass"
  // without a second copy to compare. use_epid is ignored, although the form stores it.
  args a{{str("name"), str("S")},
         {str("reg_pass"), str("pw")},
         {str("global"), str("true")},
         {str("use_epid"), str("true")},
         {str("reg_registrar"), str("h1 h2")}};
  int t = save_trunk_soap(session, a);
  ASSERT_NE(t, 0);
  EXPECT_EQ(a[str("trunk")], str(t, 1));
  EXPECT_EQ(trunks.get(t, col_reg_pass), str("pw"));
  EXPECT_EQ(trunks.get(t, col_global), str("true"));
  EXPECT_EQ(trunks.get(t, col_use_epid), str());
  EXPECT_EQ(trunks.get(t, col_reg_registrar), str("h1"));
  // An empty reg_pass clears it; refusals give 0.
  args b{{str("name"), str("S")}, {str("trunk"), str(t, 1)}};
  // This map has no reg_pass at all, and that empties the password, where the form would keep it.
  EXPECT_EQ(save_trunk_soap(session, b), t);
  EXPECT_EQ(trunks.get(t, col_reg_pass), str());
  args c{{str("name"), str("T1")}};
  EXPECT_EQ(save_trunk_soap(session, c), 0);
  EXPECT_TRUE(var_true("dom_exists"));
  // "0x" must be refused as a row number and not read as 0 or as a wish for a new trunk.
  args z{{str("name"), str("Z")}, {str("trunk"), str("0x")}};
  EXPECT_EQ(save_trunk_soap(session, z), 0);
}

}  // namespace
