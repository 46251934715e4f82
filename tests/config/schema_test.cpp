#include "config/schema.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "table_test_util.h"

namespace {

// Every schema table in set-up order.
std::vector<table*> all_tables() {
  return {&domains,
          &domain_alias,
          &users,
          &user_alias,
          &extensions,
          &macs,
          &attendants,
          &autocallback,
          &callingcards,
          &hunts,
          &hoots,
          &srvflags,
          &ivrnodes,
          &acds,
          &conferences,
          &schedules,
          &wipers,
          &registrations,
          &regidx,
          &dial_plan,
          &dial_plan_entry,
          &calls,
          &cdr,
          &adrbook,
          &messages,
          &trunks,
          &rates,
          &colines,
          &lamps,
          &mohs,
          &button_lists,
          &buttons,
          &pnp_parms,
          &accesslist,
          &email_templates};
}

// One line per table: name, stored or memory, the columns in order with "*"
// on the indexed ones.
std::string dump(const table& t) {
  std::vector<std::string> by_number(t.column_map.size());
  for (auto& c : t.column_map)
    by_number[c.second] =
        to_std(c.first) + (t.indexes.count(c.second) ? "*" : "");
  std::string line = to_std(t.name) + (t.persistent ? " stored" : " memory");
  for (auto& c : by_number) line += " " + c;
  return line;
}

struct schema_fixture : ::testing::Test {
  temp_dir dir;
  std::string old_cwd;

  void SetUp() override {
    char buf[4096];
    old_cwd = getcwd(buf, sizeof buf) ? buf : "";
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    config_tables_setup();
    log_everything();
  }
  void TearDown() override {
    log_reset_state();
    if (chdir(old_cwd.c_str()) != 0)
      ADD_FAILURE() << "cannot return to " << old_cwd;
  }
};

TEST_F(schema_fixture, tables_columns_and_indexes) {
  std::ifstream f(std::string(DERAVUD_SOURCE_DIR) +
                  "/tests/config/schema_tables.txt");
  std::vector<std::string> expected;
  for (std::string line; std::getline(f, line);) expected.push_back(line);
  std::vector<std::string> got;
  int columns = 0, indexed = 0;
  for (table* t : all_tables()) {
    got.push_back(dump(*t));
    columns += (int)t->column_map.size();
    indexed += (int)t->indexes.size();
    EXPECT_EQ(t->size(), 0) << to_std(t->name);  // a fresh directory: all empty
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(got.size(), 35u);
  EXPECT_EQ(columns, 603);
  EXPECT_EQ(indexed, 69);
  EXPECT_FALSE(calls.auto_create);
  EXPECT_TRUE(users.auto_create);
}

TEST_F(schema_fixture, setup_twice_reloads_stored_rows_only) {
  std::vector<std::string> before;
  for (table* t : all_tables()) before.push_back(dump(*t));
  int u = users.new_row(false);
  users.set(u, col_type, t_extensions, true, false);
  int memory_only = users.new_row(false);
  users.set(memory_only, col_type, t_hunts, false, false);
  int c = calls.new_row(false);
  calls.set(c, col_id, str("call-id"), false, false);
  macs.set(macs.new_row(false), col_adr, str("0004f2000000"), false, false);

  config_tables_setup();
  std::vector<std::string> after;
  for (table* t : all_tables()) after.push_back(dump(*t));
  EXPECT_EQ(after, before);
  EXPECT_EQ(users.size(), 1);
  EXPECT_EQ(users.get(u, col_type), t_extensions);
  EXPECT_EQ(users.find(col_type, t_extensions), u);
  // Reopened, numbering goes on after the block reserved on disk.
  EXPECT_GE(users.next_row, 3);
  EXPECT_LT(users.next_row, 3 + table::row_number_block);
  EXPECT_EQ(calls.size(), 0);
  EXPECT_EQ(macs.size(), 0);
  EXPECT_TRUE(file_present(dir / "users/1.xml"));
  EXPECT_FALSE(file_present(dir / "calls"));
}

TEST_F(schema_fixture, names) {
  int exists = 0;
  for (table* t : all_tables()) {
    str name = t->name;
    bool e = config_table_exists(name);
    exists += e;
    EXPECT_EQ(e, name != "rates" && name != "email_templates") << to_std(name);
    table& found = config_table_by_name(name);
    if (name == "rates")
      EXPECT_EQ(&found, &empty_table);
    else
      EXPECT_EQ(&found, t) << to_std(name);
  }
  EXPECT_EQ(exists, 33);
  for (const char* bad :
       {"Domains", "calls ", " calls", "", "rate", "domains/"}) {
    EXPECT_FALSE(config_table_exists(str(bad))) << bad;
    EXPECT_EQ(&config_table_by_name(str(bad)), &empty_table) << bad;
  }
  auto texts = logged_texts();
  EXPECT_EQ(texts.front(), "Table rates not found");
  EXPECT_EQ(texts.back(), "Table domains/ not found");
  EXPECT_EQ(texts.size(), 7u);
  EXPECT_EQ(t_users, "users");
  EXPECT_EQ(col_ivr_user, "ivr_user");
}

TEST_F(schema_fixture, empty_table_ignores_writes) {
  table& none = config_table_by_name(str("nothing"));
  none.set(1, col_name, str("x"), true, true);
  EXPECT_EQ(none.size(), 0);
  EXPECT_TRUE(none.column_map.empty());
  EXPECT_TRUE(none.get(1, col_name).empty());
  EXPECT_EQ(none.find(col_name, str("x")), 0);
  EXPECT_TRUE(dir_entries(dir.path).empty());
}

TEST_F(schema_fixture, missing_calls_row_is_not_created) {
  calls.set(5, col_state, str("alerting"), false, false);
  EXPECT_FALSE(calls.row_exists(5));
  EXPECT_EQ(calls.size(), 0);
  EXPECT_EQ(logged_texts(),
            std::vector<std::string>{
                "Writing to row that does not exist, ignoring request"});
  // An unknown column is ignored silently.
  log_reset_state();
  log_everything();
  calls.set(5, str("bogus"), str("x"), false, false);
  EXPECT_TRUE(logged_texts().empty());
}

int trunk_callbacks;

TEST_F(schema_fixture, clear_keeps_macs_and_rates) {
  for (table* t : all_tables()) {
    int r = t->new_row(false);
    if (!t->column_map.empty())
      t->set(r, t->column_map.begin()->first, str("v"), true, false);
  }
  trunk_callbacks = 0;
  trunks.set_callback([](table&, int) { trunk_callbacks++; });
  trunks.new_row(false);
  trunks.new_row(false);

  config_tables_clear();
  EXPECT_EQ(trunk_callbacks, 3);
  trunks.set_callback(nullptr);
  for (table* t : all_tables()) {
    if (t == &macs || t == &rates) {
      EXPECT_EQ(t->size(), 1) << to_std(t->name);
      EXPECT_EQ(t->next_row, 2) << to_std(t->name);
    } else {
      EXPECT_EQ(t->size(), 0) << to_std(t->name);
      EXPECT_EQ(t->next_row, 1) << to_std(t->name);
    }
  }
  // Row files are gone; the rates row file stays.
  EXPECT_FALSE(file_present(dir / "users/1.xml"));
  EXPECT_TRUE(file_present(dir / "rates/1.xml"));
}

}  // namespace
