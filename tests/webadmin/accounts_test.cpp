/*
 * Runs create_account and the delete functions on the configuration tables that account_fixture
 * sets up, then compares the rows, session variables, log lines and files they leave. The creation
 * tests steer each call through the session: "domain" names the target domain, "id" selects an
 * account to change instead of a new one, and level decides what is permitted. A refusal comes
 * back as 0 with a flag in the session variables, a success as the account's row number. Session
 * variables outlive a call, so a test that has set "id" must erase it before it can create another
 * account. The deletion tests build their rows directly and use no session.
 */
#include "webadmin/accounts.h"

#include <unistd.h>

#include <functional>
#include <utility>

#include "../config/account_fixture.h"
#include "config/name_lookups.h"
#include "foundation/files.h"
#include "webadmin/domains.h"

namespace {

// Fixture with one domain, d, whose country code 1 and area code 212 are what turn "(212)
// 555-1234" into +12125551234.
struct create_accounts : account_fixture {
  http_session session;
  int d = 0;
  void SetUp() override {
    account_fixture::SetUp();
    d = add_domain("pbx.example");
    domains.set(d, col_country_code, str("1"), false, false);
    domains.set(d, col_area_code, str("212"), true, false);
    // Level 0 may put a plus number on an existing account; level 1 is refused that, so the
    // permission tests switch between the two.
    session.level = 0;
    session.variable(str("domain")) = str(d, 1);
  }
  // Returns the users row or 0. The order of names matters because the first becomes the primary
  // one. With "id" set in the session the same call changes that account, and an empty type then
  // leaves its type alone.
  int create(std::vector<const char*> names, const char* type = "extensions") {
    std::vector<str> list;
    for (const char* n : names) list.push_back(str(n));
    return create_account(session, list, str(type));
  }
  // A flag that was never set compares unequal to str::t, so an absent variable reads as false.
  bool var_true(const char* name) {
    return session.variables[str(name)] == str::t;
  }
};

TEST_F(create_accounts, names_become_aliases_primary_first) {
  int u = create({"40", "(212) 555-1234"});
  ASSERT_NE(u, 0);
  EXPECT_EQ(users.get(u, col_type), t_extensions);
  EXPECT_EQ(users.get(u, col_domain), str(d, 1));
  // The set runs in row order, so begin() is the alias stored first and rbegin() the one stored
  // last; with two names those are the whole list.
  row_set rows = user_alias.select(col_user, str(u, 1), table::all, 0, false);
  ASSERT_EQ(rows.size(), 2u);
  int first = *rows.begin(), second = *rows.rbegin();
  EXPECT_EQ(users.get(u, col_alias), str(first, 1));
  EXPECT_EQ(user_alias.get(first, col_name), str("40"));
  // The name column holds the normalized number that lookups compare, while the display column
  // keeps the text as it was typed.
  EXPECT_EQ(user_alias.get(second, col_name), str("+12125551234"));
  EXPECT_EQ(user_alias.get(second, col_display), str("(212) 555-1234"));
  EXPECT_EQ(user_alias.get(second, col_domain), str(d, 1));
  EXPECT_TRUE(var_true("user_created"));
  EXPECT_EQ(session.variables[str("user_primary")], str("40"));
  // Stored on disk.
  EXPECT_GE(read_file(str::format("user_alias/%d.xml", second), false)
                .find(str("+12125551234")),
            0);
  // find gives a position, so a result of 0 or more means the account's type reached the XML file
  // of its row.
  EXPECT_GE(
      read_file(str::format("users/%d.xml", u), false).find(str("extensions")),
      0);
}

TEST_F(create_accounts, refusals_write_nothing) {
  int before_users = users.size(), before_alias = user_alias.size();
  // Neither an empty name nor one made of dashes alone counts as a name, so the list is treated as
  // empty.
  EXPECT_EQ(create({"", "--"}), 0);
  EXPECT_EQ(count_log("No username provided"), 1);

  ASSERT_NE(create({"40"}), 0);
  before_users = users.size();
  before_alias = user_alias.size();
  // The free name 41 stands before the taken 40, so the whole list has to be checked before
  // anything is written. Had 41 been stored on the way, the counts below would be higher than
  // before the call.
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
  // 41 is free in this domain, so the refusal can come only from the plus number held by the
  // account in the first domain.
  EXPECT_EQ(create({"41", "+4930111"}), 0);
  EXPECT_EQ(count_log("Create User: The name +4930111 is already in use"), 1);
}

TEST_F(create_accounts, plus_number_on_existing_account_needs_system_admin) {
  int u = create({"40"});
  ASSERT_NE(u, 0);
  session.level = 1;
  // From here on every create() in this test changes account u, because "id" stays set.
  session.variable(str("id")) = str(u, 1);
  EXPECT_EQ(create({"40", "+4930222"}), 0);
  EXPECT_EQ(count_log("No permission to setup +4930222"), 1);
  session.level = 0;
  // The same list passes at level 0 and returns u itself, which shows that the account was changed
  // and not doubled.
  EXPECT_EQ(create({"40", "+4930222"}), u);
  // A domain administrator may keep a number the account already holds.
  session.level = 1;
  // +4930222 belongs to u since the previous call, so level 1 may send it again, even while 40 is
  // replaced by 42 and the order changes.
  EXPECT_EQ(create({"+4930222", "42"}), u);
}

TEST_F(create_accounts, changing_keeps_row_and_type) {
  int u = create({"40", "41"});
  ASSERT_NE(u, 0);
  session.variable(str("id")) = str(u, 1);
  EXPECT_EQ(create({"45"}, ""), u);
  EXPECT_EQ(users.get(u, col_type), t_extensions);
  // The new list replaces the old names instead of adding to them: 40 and 41 go, 45 alone remains.
  EXPECT_EQ(user_alias.count(col_user, str(u, 1)), 1);
  // users holds the primary name as the row number of its alias, in text form, hence the
  // conversion before the lookup.
  EXPECT_EQ(user_alias.get(users.get(u, col_alias).to_int(), col_name),
            str("45"));
  EXPECT_EQ(find_account(d, str("40"), false), 0);
}

TEST_F(create_accounts, domain_limits) {
  // The account limit counts all types together: one hunts account and one extension fill a limit
  // of 2, so 42 is refused.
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
  // A change of an account already in the domain does not raise the count.
  session.variable(str("id")) = str(a, 1);
  // The domain stands at 2 of 2, yet the change passes because account a is already part of that
  // count.
  EXPECT_EQ(create({"43"}, "hunts"), a);
  EXPECT_EQ(find_account(d, str("43"), false), a);

  // Clearing drops "id" as well as the flag of the last refusal, so the next calls create accounts
  // again; the domain has to be put back.
  session.variables.clear();
  session.variable(str("domain")) = str(d, 1);
  domains.set(d, col_max_accounts, str("-1"), false,
              false);  // negative: no limit
  // Account 41 already fills this limit of one. A hunts account is not held to it, so 44 passes
  // while the extension 45 is refused.
  domains.set(d, col_max_extensions, str("1"), true, false);
  EXPECT_NE(create({"44"}, "hunts"), 0);
  EXPECT_EQ(create({"45"}), 0);
  EXPECT_EQ(
      count_log(
          "Create User: Domain pbx.example does not permit more extensions"),
      1);
  domains.set(d, col_max_extensions, str("x"), true,
              false);  // not a number: no limit
  // The name refused a moment ago is accepted now, so the refusal left no alias behind.
  EXPECT_NE(create({"45"}), 0);
}

TEST_F(create_accounts, max_accounts_values) {
  // Two accounts are made first where the limit allows it, then a third is tried. A leading blank
  // is skipped, so " 2" acts as 2; a negative, non-numeric or empty value means no limit, while
  // "0" permits no account.
  struct {
    const char* limit;
    bool third_created;
  } cases[] = {{"2", false}, {" 2", false}, {"-1", true},
               {"0", false}, {"x", true},   {"", true}};
  for (auto& c : cases) {
    // Every case needs fresh tables: accounts of the case before would count against the limit and
    // already hold the names 40 to 42. The domain row is made anew, so d is assigned again.
    config_tables_clear();
    config_tables_setup();
    d = add_domain("pbx.example");
    // Without this a no_more_accounts flag from an earlier case could still be set when it is
    // checked below.
    session.variables.clear();
    session.variable(str("domain")) = str(d, 1);
    domains.set(d, col_max_accounts, str(c.limit), true, false);
    // A limit of 0 would refuse these two as well, so for that case 42 is the first account tried.
    if (std::string(c.limit) != "0") {
      ASSERT_NE(create({"40"}), 0) << c.limit;
      ASSERT_NE(create({"41"}), 0) << c.limit;
    }
    EXPECT_EQ(create({"42"}) != 0, c.third_created) << c.limit;
    EXPECT_EQ(var_true("no_more_accounts"), !c.third_created) << c.limit;
  }
}

TEST_F(create_accounts, change_at_extension_limit_only_when_not_yet_one) {
  domains.set(d, col_max_extensions, str("1"), true, false);
  int e = create({"40"});
  ASSERT_NE(e, 0);
  int h = create({"50"}, "hunts");
  ASSERT_NE(h, 0);
  session.variable(str("id")) = str(e, 1);
  EXPECT_EQ(create({"41"}), e);  // already an extension
  session.variable(str("id")) = str(h, 1);
  // The default type would turn the hunts account h into an extension, and e already holds the
  // single place.
  EXPECT_EQ(create({"51"}), 0);  // would become a second extension
  EXPECT_TRUE(var_true("no_more_accounts"));
  // An account of another domain renamed into this one counts as new.
  int other = add_domain("other.example");
  session.variables.clear();
  session.variable(str("domain")) = str(other, 1);
  int o = create({"60"}, "hunts");
  ASSERT_NE(o, 0);
  // Domain d already holds e and h, so a limit of 2 is full.
  domains.set(d, col_max_accounts, str("2"), true, false);
  // "domain" now names d while "id" names an account of the other domain, which asks for a move
  // into d. It would be the third account there and is refused.
  session.variable(str("domain")) = str(d, 1);
  session.variable(str("id")) = str(o, 1);
  EXPECT_EQ(create({"61"}, "hunts"), 0);
}

TEST_F(create_accounts, control_bytes_in_names_are_refused) {
  // Counts lines by their beginning alone, because the name that follows is logged in escaped
  // form. rfind with position 0 matches only at the start of the text, and each match adds 1. The
  // mutex is held so that the list cannot change during the walk.
  auto invalid_lines = [] {
    int n = 0;
    log_mutex.lock();
    for (const log_entry& e : log_entries)
      n += std::string(e.text.data(), e.text.length())
               .rfind("Create User: Invalid username ", 0) == 0;
    log_mutex.unlock();
    return n;
  };
  int before_lines = invalid_lines();
  // One control byte per name, in the middle or at the end; 0x7f counts as one too.
  const char* names[] = {"4\r0", "a\nb", "x\x01", "del\x7f", "tab\t"};
  for (const char* n : names) {
    session.variables.clear();
    session.variable(str("domain")) = str(d, 1);
    int before = user_alias.size();
    EXPECT_EQ(create({n}), 0) << n;
    // This refusal raises the same flag as a name already in use.
    EXPECT_TRUE(var_true("user_exists")) << n;
    EXPECT_EQ(user_alias.size(), before) << n;
    EXPECT_EQ(users.size(), 0) << n;
    EXPECT_EQ(invalid_lines(), before_lines + 1) << n;  // escaped text
    before_lines = invalid_lines();
  }
}

TEST_F(create_accounts, invalid_name_is_logged_and_used) {
  // Letters cause a log line but no refusal, unlike the control bytes in the test above.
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
  // A second account whose row the permission case below can change; 40 serves the case of the
  // taken name.
  int other = create({"49"});
  ASSERT_NE(other, 0);
  // Each action runs three times, so it must be repeatable and undo what it changes in the session
  // or domain. "Anna" is created by the first run, yet the third still logs the notice although
  // the name is then taken.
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
         // Left in place, level 1 and "id" would turn the actions that follow into changes of this
         // account.
         session.level = 0;
         session.variables.erase(str("id"));
       },
       "No permission to setup +4930333"},
      {[&] {
         domains.set(d, col_max_accounts, str("0"), false, false);
         create({"42"});
         // The empty value lifts the account limit again, so that the next action can meet only
         // the extension limit.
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
    // Everything except category 0 is on, and at level 9, so a line filed under another category
    // would show up here.
    for (int c = 0; c < log_category_count; ++c) set_log_category(c, c != 0);
    set_log_level(9);
    run();
    EXPECT_EQ(count_log(line), 0) << line << " with category 0 off";
    set_log_category(log_general, true);
    set_log_level(4);
    run();
    EXPECT_EQ(count_log(line), 0) << line << " at level 4";
    for (int c = 1; c < log_category_count; ++c) set_log_category(c, false);
    set_log_level(5);
    run();
    EXPECT_EQ(count_log(line), 1) << line << " at level 5, category 0";
    // count_log looks at the collected entries, so they are emptied before the next action is
    // counted.
    log_entries.clear();
  }
}

}  // namespace

namespace {

using delete_accounts = account_fixture;

bool exists(const char* path) { return access(path, F_OK) == 0; }
void touch(const char* path) { write_file(str("x"), str(path)); }

TEST_F(delete_accounts, an_account_goes_with_what_it_owns) {
  int d = add_domain("pbx.example");
  // A bystander in the same domain; its account row and registration must survive.
  int keep = add_extension(d, {"41"});
  int u = add_extension(d, {"40", "4040"});
  // For an extension, the id column of users holds the number of its row in the extensions table.
  int ext = users.get(u, col_id).to_int();
  // Greetings 1 and 2 are listed but only the file of number 2 is made, so the deletion also meets
  // a greeting without a file.
  extensions.set(ext, col_personal_greetings, str("1 2"), false, false);
  make_parent_dirs(str("recordings/x"));
  std::string own = "recordings/name" + std::to_string(u) + ".wav";
  std::string g2 = "recordings/personal" + std::to_string(u) + "-2.wav";
  touch(own.c_str());
  touch(g2.c_str());
  touch("recordings/msg1.wav");
  touch("outside.wav");
  int m = messages.new_row(false);
  messages.set(m, col_user, str(u, 1), false, false);
  messages.set(m, col_filename, str("recordings/msg1.wav"), false, false);
  int hostile = messages.new_row(false);
  messages.set(hostile, col_user, str(u, 1), false, false);
  // The path begins in recordings but climbs out through "..". The message row is expected to go,
  // while the file stays and a log line reports it.
  messages.set(hostile, col_filename, str("recordings/../outside.wav"), false,
               false);
  // A registration can name the account in either column, and both kinds must go together with
  // their regidx rows.
  for (const char* column : {"tuser", "fuser"}) {
    int r = registrations.new_row(false);
    registrations.set(r, str(column), str(u, 1), false, false);
    int idx = regidx.new_row(false);
    regidx.set(idx, col_reg, str(r, 1), false, false);
  }
  int other_reg = registrations.new_row(false);
  registrations.set(other_reg, col_tuser, str(keep, 1), false, false);
  int book = adrbook.new_row(false);
  adrbook.set(book, col_user, str(u, 1), false, false);
  int mac = macs.new_row(false);
  macs.set(mac, col_user, str(u, 1), false, false);

  delete_account(u);
  EXPECT_FALSE(users.row_exists(u));
  EXPECT_FALSE(extensions.row_exists(ext));
  EXPECT_EQ(user_alias.count(col_user, str(u, 1)), 0);
  EXPECT_EQ(registrations.size(), 1);
  EXPECT_TRUE(registrations.row_exists(other_reg));
  EXPECT_EQ(regidx.size(), 0);
  EXPECT_EQ(messages.size(), 0);
  EXPECT_FALSE(adrbook.row_exists(book));
  EXPECT_FALSE(macs.row_exists(mac));
  EXPECT_FALSE(exists(own.c_str()));
  EXPECT_FALSE(exists(g2.c_str()));
  EXPECT_FALSE(exists("recordings/msg1.wav"));
  EXPECT_TRUE(exists("outside.wav"));  // a name that leaves its folder
  EXPECT_EQ(count_log("Cannot remove file recordings/../outside.wav"), 1);
  EXPECT_TRUE(users.row_exists(keep));
}

TEST_F(delete_accounts, primary_name_moves_and_last_name_takes_the_account) {
  int d1 = add_domain("one.example");
  int d2 = add_domain("two.example");
  int u = add_extension(d1, {"40"});
  // The second name is placed in another domain, so that a change of primary name must also show
  // in the account's domain.
  int second = user_alias.new_row(false);
  user_alias.set(second, col_user, str(u, 1), false, false);
  user_alias.set(second, col_domain, str(d2, 1), false, false);
  user_alias.set(second, col_name, str("50"), true, false);
  int primary = users.get(u, col_alias).to_int();
  // With 40 gone, the remaining name 50 becomes primary and the account moves to that name's
  // domain, d2.
  delete_account_alias(primary);
  EXPECT_EQ(users.get(u, col_alias), str(second, 1));
  EXPECT_EQ(users.get(u, col_domain), str(d2, 1));
  delete_account_alias(second);
  EXPECT_FALSE(users.row_exists(u));
}

TEST_F(delete_accounts, reset_empties_the_extension_and_keeps_its_names) {
  int d = add_domain("pbx.example");
  int u = add_extension(d, {"40"}, "Ann");
  int ext = users.get(u, col_id).to_int();
  extensions.set(ext, col_password, str("pw"), false, false);
  int m = messages.new_row(false);
  messages.set(m, col_user, str(u, 1), false, false);
  // Besides the messages this empties the extension's own settings, such as password and first
  // name, but keeps the row and the names that lead to it.
  delete_account_messages(u);
  EXPECT_TRUE(extensions.row_exists(ext));
  EXPECT_TRUE(extensions.get(ext, col_password).empty());
  EXPECT_TRUE(extensions.get(ext, col_first_name).empty());
  EXPECT_EQ(messages.size(), 0);
  EXPECT_EQ(find_account(d, str("40"), false), u);
}

// An attendant's users.id numbers its attendants row; the extensions row of
// the same number belongs to an extension and stays as it is.
TEST_F(delete_accounts, reset_of_another_type_leaves_the_extensions_row) {
  int d = add_domain("pbx.example");
  int u = add_extension(d, {"40"}, "Ann");
  int ext = users.get(u, col_id).to_int();
  // Passing ext gives the attendant the same id number as Ann's extensions row, so a reset that
  // ignored the account type would empty her settings.
  int reception = add_account(d, t_attendants, {"100"}, ext);
  int m = messages.new_row(false);
  messages.set(m, col_user, str(reception, 1), false, false);
  delete_account_messages(reception);
  EXPECT_EQ(extensions.get(ext, col_first_name), str("Ann"));
  EXPECT_EQ(messages.size(), 0);
}

}  // namespace
