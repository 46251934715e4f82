// Removing host names and whole domains, dial plans, and the distinct names
// of a new domain.
#include <filesystem>
#include <fstream>

#include "../support/bus_recorder.h"
#include "../support/pbx_config.h"
#include "web/http_session.h"
#include "webadmin/accounts.h"
#include "webadmin/dial_plans.h"
#include "webadmin/domain_index.h"
#include "webadmin/domains.h"
#include "webadmin/trunks.h"

namespace {

struct domain_removal : pbx_config {
  bus_recorder bus;
  http_session session;
  void SetUp() override {
    pbx_config::SetUp();
    trunks.set_callback(trunk_changed);
    rebuild_domain_indexes();
  }
  void TearDown() override {
    trunks.set_callback(nullptr);
    pbx_config::TearDown();
  }
  int alias_row(int d, const char* name) {
    return domain_alias.find2(col_domain, str(d, 1), col_name, str(name));
  }
  int alias_of(int d, const char* name) {
    int a = domain_alias.new_row(false);
    domain_alias.set(a, col_domain, str(d, 1), false, false);
    domain_alias.set(a, col_name, str(name), true, false);
    return a;
  }
  int plan_with_entry(int d, int trunk) {
    int p = dial_plan.new_row(false);
    dial_plan.set(p, col_domain, str(d, 1), false, false);
    dial_plan.set(p, col_name, str("Out"), true, false);
    int e = dial_plan_entry.new_row(false);
    dial_plan_entry.set(e, col_id, str(p, 1), false, false);
    dial_plan_entry.set(e, col_trunk, str(trunk, 1), true, false);
    return p;
  }
  std::vector<std::string> names_of(int d) {
    std::vector<std::string> out;
    for (int r :
         domain_alias.select(col_domain, str(d, 1), table::all, 0, false))
      out.push_back(domain_alias.get(r, col_name).c_str());
    return out;
  }
};

TEST_F(domain_removal, repeated_host_names_give_one_row_each) {
  int d = create_domain(session, str("example.com"),
                        str("b.com B.com example.com"));
  ASSERT_NE(d, 0);
  EXPECT_EQ(names_of(d), (std::vector<std::string>{"example.com", "b.com"}));
}

TEST_F(domain_removal, alias_primary_last_and_stale_rows) {
  int extra = alias_of(d1, "alt.example");
  int third = alias_of(d1, "third.example");
  // An alias that is not the primary name: the name alone.
  delete_domain_alias(third);
  EXPECT_EQ(domains.get(d1, col_name), str("d1.example"));
  EXPECT_EQ(names_of(d1),
            (std::vector<std::string>{"d1.example", "alt.example"}));
  // The primary name: the first remaining alias is promoted.
  delete_domain_alias(alias_row(d1, "d1.example"));
  EXPECT_EQ(domains.get(d1, col_name), str("alt.example"));
  EXPECT_TRUE(domains.row_exists(d1));
  EXPECT_EQ(count_log("Deleting last alias, removing all domain data"), 0);
  // A stale row deletes nothing.
  delete_domain_alias(third);
  delete_domain_alias(0);
  EXPECT_TRUE(domains.row_exists(d1));
  EXPECT_EQ(users.size() > 0, true);
  // No trunk push for a removed name.
  bus.drain();
  EXPECT_TRUE(bus.named("SetupTrunk").empty());
  // The last name: the cascade.
  delete_domain_alias(extra);
  EXPECT_TRUE(logged_at("Deleting last alias, removing all domain data", 2));
  EXPECT_FALSE(domains.row_exists(d1));
}

TEST_F(domain_removal, cascade_takes_what_hangs_on_the_domain) {
  int p1 = plan_with_entry(d1, t1);
  int p2 = plan_with_entry(d2, t2);
  int d2_account = add_extension(d2, "201");
  // An account with a name in each domain keeps the other domain's name.
  int shared = add_extension(d1, "250");
  int foreign = user_alias.new_row(false);
  user_alias.set(foreign, col_user, str(shared, 1), false, false);
  user_alias.set(foreign, col_domain, str(d2, 1), false, false);
  user_alias.set(foreign, col_name, str("250"), true, false);
  int book1 = adrbook.new_row(false);
  adrbook.set(book1, col_domain, str(d1, 1), true, false);
  int book2 = adrbook.new_row(false);
  adrbook.set(book2, col_domain, str(d2, 1), true, false);
  int reg2 = registrations.new_row(false);
  registrations.set(reg2, col_domain, str(d2, 1), true, false);
  int ext_row = users.get(ext[1], col_id).to_int();
  auto button_of = [](int domain, const char* target) {
    int p = button_lists.new_row(false);
    button_lists.set(p, col_domain, str(domain, 1), true, false);
    int b = buttons.new_row(false);
    buttons.set(b, col_profile, str(p, 1), false, false);
    buttons.set(b, col_parameter, str(target), true, false);
    return b;
  };
  int button1 = button_of(d1, "201"), button2 = button_of(d2, "201");
  rebuild_domain_indexes();
  ASSERT_EQ(buttons.get(button1, col_user), str(ext[1], 1));
  ASSERT_GT(domain_account_count(d1), 0);
  bus.drain();
  bus.commands.clear();

  delete_domain(d1);
  bus.drain();
  EXPECT_FALSE(domains.row_exists(d1));
  EXPECT_EQ(user_alias.count(col_domain, str(d1, 1)), 0);
  for (int a : {ext[1], ext[5], attendant_account, flag_account, card_account})
    EXPECT_FALSE(users.row_exists(a)) << a;
  EXPECT_FALSE(extensions.row_exists(ext_row));
  EXPECT_FALSE(attendants.row_exists(attendant_row));
  EXPECT_FALSE(dial_plan.row_exists(p1));
  EXPECT_EQ(dial_plan_entry.count(col_id, str(p1, 1)), 0);
  EXPECT_FALSE(trunks.row_exists(t1));
  EXPECT_EQ(registrations.count(col_domain, str(d1, 1)), 0);
  EXPECT_FALSE(adrbook.row_exists(book1));
  EXPECT_EQ(domain_account_count(d1), 0);
  std::vector<bus_command> deleted = bus.named("DeleteTrunk");
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0].child("Name"), std::to_string(t1));
  // The shared account lost only its name in d1.
  EXPECT_TRUE(users.row_exists(shared));
  EXPECT_EQ(users.get(shared, col_alias), str(foreign, 1));
  EXPECT_EQ(users.get(shared, col_domain), str(d2, 1));
  // The other domain is untouched.
  EXPECT_TRUE(domains.row_exists(d2));
  EXPECT_TRUE(users.row_exists(d2_account));
  EXPECT_TRUE(dial_plan.row_exists(p2));
  EXPECT_EQ(dial_plan_entry.count(col_id, str(p2, 1)), 1);
  EXPECT_TRUE(trunks.row_exists(t2));
  EXPECT_TRUE(adrbook.row_exists(book2));
  EXPECT_TRUE(registrations.row_exists(reg2));
  EXPECT_EQ(domain_account_count(d2), 2);
  // The buttons follow: the gone domain's name none, the other its own.
  EXPECT_EQ(buttons.get(button1, col_user), str("0"));
  EXPECT_EQ(buttons.get(button2, col_user), str(d2_account, 1));
}

TEST_F(domain_removal, dial_plan_names) {
  session.variable(str("domain")) = str(d1, 1);
  struct {
    const char* name;
    const char* refusal;  // nullptr: created
    const char* stored;
  } cases[] = {{" Out \t", nullptr, "Out"},    {"a/b", "dom_name", nullptr},
               {"", "dom_name", nullptr},      {"  ", "dom_name", nullptr},
               {"Out", "dom_exists", nullptr}, {"out", nullptr, "out"}};
  for (auto& c : cases) {
    int before = dial_plan.size();
    int p = create_dial_plan(session, str(c.name));
    if (c.refusal) {
      EXPECT_EQ(p, 0) << c.name;
      EXPECT_EQ(session.variables[str(c.refusal)], str::t) << c.name;
      EXPECT_EQ(session.variables[str("name")], trim(str(c.name), str::lws));
      EXPECT_EQ(dial_plan.size(), before) << c.name;
    } else {
      ASSERT_NE(p, 0) << c.name;
      EXPECT_EQ(dial_plan.get(p, col_name), str(c.stored));
      EXPECT_EQ(dial_plan.get(p, col_domain), str(d1, 1));
      EXPECT_EQ(session.variables.count(str("name")), 0u);
      EXPECT_NE(session.variables[str("dom_exists")], str::t);
      EXPECT_NE(session.variables[str("dom_name")], str::t);
    }
  }
  // The same name in another domain.
  session.variable(str("domain")) = str(d2, 1);
  EXPECT_NE(create_dial_plan(session, str("Out")), 0);
}

TEST_F(domain_removal, dial_plan_goes_with_its_entries) {
  int p = plan_with_entry(d1, t1);
  int q = plan_with_entry(d1, t1);
  delete_dial_plan(p);
  EXPECT_FALSE(dial_plan.row_exists(p));
  EXPECT_EQ(dial_plan_entry.count(col_id, str(p, 1)), 0);
  EXPECT_EQ(dial_plan_entry.count(col_id, str(q, 1)), 1);
}

}  // namespace

namespace {

// A changed domain pushes its trunks again with its new names.
TEST_F(domain_removal, changed_domain_pushes_its_trunks) {
  bus.drain();
  bus.commands.clear();
  session.variable(str("domain")) = str(d1, 1);
  ASSERT_EQ(create_domain(session, str("d1.example"), str("new.example")), d1);
  bus.drain();
  std::vector<bus_command> setups = bus.named("SetupTrunk");
  ASSERT_EQ(setups.size(), 1u);
  EXPECT_EQ(setups[0].child("Name"), std::to_string(t1));
  EXPECT_EQ(setups[0].child("Domains"), "d1.example new.example");
}

// Audio files an attendant row names: removed inside the folder, logged
// and kept when the name leaves it.
TEST_F(domain_removal, attendant_files_outside_the_folder_stay) {
  std::filesystem::create_directories("recordings");
  std::ofstream("recordings/a.wav") << "x";
  std::ofstream("../outside_wa1.wav") << "x";
  attendants.set(attendant_row, col_wavfile, str("recordings/a.wav"), false,
                 false);
  attendants.set(attendant_row, col_wf1, str("../outside_wa1.wav"), false,
                 false);
  attendants.set(attendant_row, col_wf2, str("/etc/passwd"), true, false);
  delete_account(attendant_account);
  EXPECT_FALSE(std::filesystem::exists("recordings/a.wav"));
  EXPECT_TRUE(std::filesystem::exists("../outside_wa1.wav"));
  EXPECT_TRUE(std::filesystem::exists("/etc/passwd"));
  EXPECT_TRUE(logged_at("Cannot remove file ../outside_wa1.wav", 1));
  EXPECT_TRUE(logged_at("Cannot remove file /etc/passwd", 1));
  std::filesystem::remove("../outside_wa1.wav");
}

}  // namespace
