#include "webadmin/accounts.h"

#include <functional>
#include <utility>

#include "../config/account_fixture.h"
#include "config/name_lookups.h"
#include "foundation/files.h"
#include "webadmin/domains.h"

namespace {

struct create_accounts : account_fixture {
  http_session session;
  int d = 0;
  void SetUp() override {
    account_fixture::SetUp();
    d = add_domain("pbx.example");
    domains.set(d, col_country_code, str("1"), false, false);
    domains.set(d, col_area_code, str("212"), true, false);
    session.level = 0;
    session.variable(str("domain")) = str(d, 1);
  }
  int create(std::vector<const char*> names, const char* type = "extensions") {
    std::vector<str> list;
    for (const char* n : names) list.push_back(str(n));
    return create_account(session, list, str(type));
  }
  bool var_true(const char* name) {
    return session.variables[str(name)] == str::t;
  }
};

TEST_F(create_accounts, names_become_aliases_primary_first) {
  int u = create({"40", "(212) 555-1234"});
  ASSERT_NE(u, 0);
  EXPECT_EQ(users.get(u, col_type), t_extensions);
  EXPECT_EQ(users.get(u, col_domain), str(d, 1));
  row_set rows = user_alias.select(col_user, str(u, 1), table::all, 0, false);
  ASSERT_EQ(rows.size(), 2u);
  int first = *rows.begin(), second = *rows.rbegin();
  EXPECT_EQ(users.get(u, col_alias), str(first, 1));
  EXPECT_EQ(user_alias.get(first, col_name), str("40"));
  EXPECT_EQ(user_alias.get(second, col_name), str("+12125551234"));
  EXPECT_EQ(user_alias.get(second, col_display), str("(212) 555-1234"));
  EXPECT_EQ(user_alias.get(second, col_domain), str(d, 1));
  EXPECT_TRUE(var_true("user_created"));
  EXPECT_EQ(session.variables[str("user_primary")], str("40"));
  // Stored on disk.
  EXPECT_GE(read_file(str::format("user_alias/%d.xml", second), false)
                .find(str("+12125551234")),
            0);
  EXPECT_GE(
      read_file(str::format("users/%d.xml", u), false).find(str("extensions")),
      0);
}

TEST_F(create_accounts, refusals_write_nothing) {
  int before_users = users.size(), before_alias = user_alias.size();
  EXPECT_EQ(create({"", "--"}), 0);
  EXPECT_EQ(count_log("No username provided"), 1);

  ASSERT_NE(create({"40"}), 0);
  before_users = users.size();
  before_alias = user_alias.size();
  EXPECT_EQ(create({"41", "40"}), 0);
  EXPECT_TRUE(var_true("user_exists"));
  EXPECT_EQ(count_log("Create User: The name 40 is already in use"), 1);
  EXPECT_EQ(users.size(), before_users);
  EXPECT_EQ(user_alias.size(), before_alias);
}

TEST_F(create_accounts, plus_numbers_are_unique_across_domains) {
  int other = add_domain("other.example");
  ASSERT_NE(create({"40", "+4930111"}), 0);
  session.variable(str("domain")) = str(other, 1);
  EXPECT_NE(create({"40"}), 0);  // same short name in another domain
  EXPECT_EQ(create({"41", "+4930111"}), 0);
  EXPECT_EQ(count_log("Create User: The name +4930111 is already in use"), 1);
}

TEST_F(create_accounts, plus_number_on_existing_account_needs_system_admin) {
  int u = create({"40"});
  ASSERT_NE(u, 0);
  session.level = 1;
  session.variable(str("id")) = str(u, 1);
  EXPECT_EQ(create({"40", "+4930222"}), 0);
  EXPECT_EQ(count_log("No permission to setup +4930222"), 1);
  session.level = 0;
  EXPECT_EQ(create({"40", "+4930222"}), u);
  // A domain administrator may keep a number the account already holds.
  session.level = 1;
  EXPECT_EQ(create({"+4930222", "42"}), u);
}

TEST_F(create_accounts, changing_keeps_row_and_type) {
  int u = create({"40", "41"});
  ASSERT_NE(u, 0);
  session.variable(str("id")) = str(u, 1);
  EXPECT_EQ(create({"45"}, ""), u);
  EXPECT_EQ(users.get(u, col_type), t_extensions);
  EXPECT_EQ(user_alias.count(col_user, str(u, 1)), 1);
  EXPECT_EQ(user_alias.get(users.get(u, col_alias).to_int(), col_name),
            str("45"));
  EXPECT_EQ(find_account(d, str("40"), false), 0);
}

TEST_F(create_accounts, domain_limits) {
  domains.set(d, col_max_accounts, str("2"), true, false);
  int a = create({"40"}, "hunts");
  ASSERT_NE(a, 0);
  ASSERT_NE(create({"41"}), 0);
  EXPECT_EQ(create({"42"}), 0);
  EXPECT_TRUE(var_true("no_more_accounts"));
  EXPECT_EQ(
      count_log(
          "Create User: Domain pbx.example does not permit more accounts"),
      1);
  // The limit also refuses changes of existing accounts.
  session.variable(str("id")) = str(a, 1);
  EXPECT_EQ(create({"43"}, "hunts"), 0);

  session.variables.clear();
  session.variable(str("domain")) = str(d, 1);
  domains.set(d, col_max_accounts, str("-1"), false,
              false);  // negative: no limit
  domains.set(d, col_max_extensions, str("1"), true, false);
  EXPECT_NE(create({"44"}, "hunts"), 0);
  EXPECT_EQ(create({"45"}), 0);
  EXPECT_EQ(
      count_log(
          "Create User: Domain pbx.example does not permit more extensions"),
      1);
  domains.set(d, col_max_extensions, str("x"), true,
              false);  // not a number: no limit
  EXPECT_NE(create({"45"}), 0);
}

TEST_F(create_accounts, invalid_name_is_logged_and_used) {
  int u = create({"Anna"});
  ASSERT_NE(u, 0);
  EXPECT_EQ(count_log("Create User: Invalid username Anna"), 1);
  EXPECT_EQ(user_alias.get(users.get(u, col_alias).to_int(), col_name),
            str("Anna"));
}

}  // namespace

namespace {

// Every refusal and the invalid-name notice are general lines (category 0) at
// level 5: silent with category 0 off or below level 5, written at level 5
// with only category 0 on.
TEST_F(create_accounts, log_lines_are_general_at_level_five) {
  ASSERT_NE(create({"40"}), 0);
  int other = create({"49"});
  ASSERT_NE(other, 0);
  const std::vector<std::pair<std::function<void()>, std::string>> refusals = {
      {[&] { create({"--"}); }, "No username provided"},
      {[&] {
         create({"41", "40"});
       },
       "Create User: The name 40 is already in use"},
      {[&] { create({"Anna"}); }, "Create User: Invalid username Anna"},
      {[&] {
         session.level = 1;
         session.variable(str("id")) = str(other, 1);
         create({"+4930333"});
         session.level = 0;
         session.variables.erase(str("id"));
       },
       "No permission to setup +4930333"},
      {[&] {
         domains.set(d, col_max_accounts, str("0"), false, false);
         create({"42"});
         domains.set(d, col_max_accounts, str(), false, false);
       },
       "Create User: Domain pbx.example does not permit more accounts"},
      {[&] {
         domains.set(d, col_max_extensions, str(" 1"), false, false);
         create({"43"});
         domains.set(d, col_max_extensions, str(), false, false);
       },
       "Create User: Domain pbx.example does not permit more extensions"},
  };
  for (const auto& [run, line] : refusals) {
    for (int c = 0; c < log_category_count; ++c) set_log_category(c, c != 0);
    set_log_level(9);
    run();
    EXPECT_EQ(count_log(line), 0) << line << " with category 0 off";
    set_log_category(0, true);
    set_log_level(4);
    run();
    EXPECT_EQ(count_log(line), 0) << line << " at level 4";
    for (int c = 1; c < log_category_count; ++c) set_log_category(c, false);
    set_log_level(5);
    run();
    EXPECT_EQ(count_log(line), 1) << line << " at level 5, category 0";
    log_entries.clear();
  }
}

}  // namespace
