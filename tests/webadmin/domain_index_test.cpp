// The per-domain account index in byte order, its accessors, the button
// bindings, and the renormalisation of a domain's numbers.
#include "webadmin/domain_index.h"

#include "../support/bus_recorder.h"
#include "../support/pbx_config.h"
#include "webadmin/accounts.h"
#include "webadmin/domains.h"
#include "webadmin/startup.h"
#include "webadmin/trunks.h"

namespace {

struct account_index : pbx_config {
  bus_recorder bus;
  http_session session;
  int d = 0;
  void SetUp() override {
    pbx_config::SetUp();
    d = add_domain("idx.example", "", "");
    session.variable(str("domain")) = str(d, 1);
  }
  void TearDown() override {
    trunks.set_callback(nullptr);
    pbx_config::TearDown();
  }
  int alias(int account, int domain, const char* name) {
    int a = user_alias.new_row(false);
    user_alias.set(a, col_user, str(account, 1), false, false);
    user_alias.set(a, col_domain, str(domain, 1), false, false);
    user_alias.set(a, col_name, str(name), true, false);
    return a;
  }
  std::vector<std::string> listed(int domain) {
    std::vector<std::string> out;
    for (int r : domain_account_rows(domain))
      out.push_back(user_alias.get(r, col_name).c_str());
    return out;
  }
  int make(std::vector<const char*> names) {
    std::vector<str> list;
    for (const char* n : names) list.push_back(str(n));
    session.variables.erase(str("id"));
    return create_account(session, list, t_extensions);
  }
};

TEST_F(account_index, byte_order_and_the_higher_of_two_rows) {
  for (const char* n : {"40", "400", "4", "Bob", "alice", "+4930"})
    add_account(d, t_extensions, n, 0);
  int low = alias(0, d, "dup");
  int high = alias(0, d, "dup");
  rebuild_domain_index(d);
  EXPECT_EQ(listed(d), (std::vector<std::string>{"+4930", "4", "40", "400",
                                                 "Bob", "alice", "dup"}));
  EXPECT_EQ(domain_account_count(d), 7);
  EXPECT_EQ(domain_account_position(d, high), 6);
  EXPECT_EQ(domain_account_position(d, low), -1);
  EXPECT_EQ(domain_account_position(d, 9999), -1);
  EXPECT_EQ(domain_account_count(9999), 0);
}

TEST_F(account_index, follows_account_and_domain_operations) {
  int a = make({"40"});
  int b = make({"41"});
  EXPECT_EQ(listed(d), (std::vector<std::string>{"40", "41"}));
  session.variable(str("id")) = str(a, 1);
  std::vector<str> renamed{str("50")};
  ASSERT_EQ(create_account(session, renamed, str()), a);
  EXPECT_EQ(listed(d), (std::vector<std::string>{"41", "50"}));
  delete_account(b);
  EXPECT_EQ(listed(d), (std::vector<std::string>{"50"}));
  make({"30"});
  EXPECT_EQ(listed(d), (std::vector<std::string>{"30", "50"}));
  // Renormalisation with refresh.
  domains.set(d, col_country_code, str("49"), false, false);
  domains.set(d, col_area_code, str("030"), true, false);
  int c = make({"030 1234567"});
  ASSERT_NE(c, 0);
  user_alias.set(users.get(c, col_alias).to_int(), col_name, str("stale"), true,
                 false);
  renormalise_domain_numbers(d, true);
  EXPECT_EQ(listed(d), (std::vector<std::string>{"+49301234567", "30", "50"}));
  // The domain goes: so does its entry.
  delete_domain(d);
  EXPECT_EQ(domain_account_count(d), 0);
}

TEST_F(account_index, buttons_follow_the_names) {
  int other = add_domain("other.example", "", "");
  int a = make({"40"});
  auto profile_of = [](int domain) {
    int p = button_lists.new_row(false);
    button_lists.set(p, col_domain, str(domain, 1), true, false);
    int b = buttons.new_row(false);
    buttons.set(b, col_profile, str(p, 1), false, false);
    buttons.set(b, col_parameter, str("40"), false, false);
    buttons.set(b, col_user, str("77"), true, false);
    return b;
  };
  int mine = profile_of(d);
  int theirs = profile_of(other);
  resolve_button_extensions(d);
  EXPECT_EQ(buttons.get(mine, col_user), str(a, 1));
  EXPECT_EQ(buttons.get(theirs, col_user), str("77"));
  delete_account(a);  // re-resolves the domain's buttons
  EXPECT_EQ(buttons.get(mine, col_user), str("0"));
  EXPECT_EQ(buttons.get(theirs, col_user), str("77"));
}

TEST_F(account_index, five_thousand_accounts_in_order) {
  for (int i = 0; i < 5000; ++i) {
    int a = alias(0, d, std::to_string(10000 + (i * 7919) % 5000).c_str());
    (void)a;
  }
  rebuild_domain_index(d);
  const std::vector<int>& rows = domain_account_rows(d);
  ASSERT_EQ(rows.size(), 5000u);
  for (size_t i = 1; i < rows.size(); ++i)
    ASSERT_TRUE(user_alias.get(rows[i - 1], col_name) <
                user_alias.get(rows[i], col_name));
  EXPECT_EQ(domain_account_position(d, rows[2500]), 2500);
}

using renormalisation = account_index;

TEST_F(renormalisation, new_country_code_rewrites_stored_numbers) {
  domains.set(d, col_country_code, str("1"), false, false);
  domains.set(d, col_area_code, str("030"), true, false);
  int a = add_account(d, t_extensions, "40", 0);
  int national = alias(a, d, "+1301234567");
  user_alias.set(national, col_display, str("030 1234567"), true, false);
  int name = alias(a, d, "alice");
  user_alias.set(name, col_display, str("alice"), true, false);
  int short_one = users.get(a, col_alias).to_int();
  int lettered = adrbook.new_row(false);
  adrbook.set(lettered, col_domain, str(d, 1), false, false);
  adrbook.set(lettered, col_display_number, str("0800 CALL"), false, false);
  adrbook.set(lettered, col_number, str("old"), true, false);
  int empty = adrbook.new_row(false);
  adrbook.set(empty, col_domain, str(d, 1), false, false);
  adrbook.set(empty, col_number, str("+1555"), true, false);
  int e = ext[1];
  users.set(e, col_domain, str(d, 1), true, false);
  set_extension(e, col_cell_dis, "0301112222");
  set_extension(e, col_cell, "+10301112222");
  int trunk = add_trunk("P", d);
  trunks.set_callback(trunk_changed);

  domains.set(d, col_country_code, str("49"), true, false);
  bus.drain();
  bus.commands.clear();
  renormalise_domain_numbers(d, false);
  bus.drain();
  EXPECT_TRUE(bus.named("SetupTrunk").empty());
  EXPECT_EQ(user_alias.get(national, col_name), str("+49301234567"));
  EXPECT_EQ(user_alias.get(short_one, col_name), str("40"));
  EXPECT_EQ(user_alias.get(name, col_name), str("alice"));
  EXPECT_EQ(adrbook.get(lettered, col_number), str("0800 CALL"));
  EXPECT_EQ(adrbook.get(empty, col_number), str("+1555"));
  EXPECT_EQ(extensions.get(users.get(e, col_id).to_int(), col_cell),
            str("+49301112222"));

  renormalise_domain_numbers(d, true);
  bus.drain();
  std::vector<bus_command> setups = bus.named("SetupTrunk");
  ASSERT_EQ(setups.size(), 1u);
  EXPECT_EQ(setups[0].child("Name"), std::to_string(trunk));
  EXPECT_EQ(setups[0].child("CountryCode"), "49");
  EXPECT_EQ(setups[0].child("AreaCode"), "30");
  EXPECT_EQ(setups[0].child("DID"), "+49301234567");
}

}  // namespace
