#include "config/table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "table_test_util.h"

namespace {

const str c_alias("alias"), c_domain("domain"), c_type("type"), c_id("id"),
    c_name("name"), c_user("user");

// A stored table like users: domain, type and id indexed.
struct users_fixture : ::testing::Test {
  temp_dir dir;
  table t{true};
  std::string path = dir / "users";

  void SetUp() override {
    t.add_column(c_alias, false);
    t.add_column(c_domain, true);
    t.add_column(c_type, true);
    t.add_column(c_id, true);
    t.add_column(c_name, false);
    t.open(from_std(path));
  }
  std::string file(int row) {
    return path + "/" + std::to_string(row) + ".xml";
  }
};

std::vector<int> as_vector(const row_set& rows) {
  return std::vector<int>(rows.begin(), rows.end());
}

TEST_F(users_fixture, row_file_bytes_match_reference) {
  t.set(4, c_type, str("extensions"), false, false);
  t.set(4, c_id, str("4"), false, false);
  t.set(4, c_domain, str("1"), false, false);
  t.set(4, c_alias, str("4"), true, false);
  std::string expected = dir / "expected.xml";
  ASSERT_EQ(
      run("printf '<?xml version=\"1.0\" "
          "encoding=\"utf-8\"?>\\r\\n<row><alias>4</alias><domain>1</domain>"
          "<id>4</id><type>extensions</type></row>' > " +
          expected),
      0);
  EXPECT_EQ(run("cmp " + expected + " " + file(4)), 0);
  // The counter holds the end of the block reserved for row 4.
  EXPECT_EQ(slurp(path + "/index.txt"),
            std::to_string(4 + table::row_number_block));
}

TEST_F(users_fixture, counter_follows_highest_set_row) {
  t.set(11, c_name, str("x"), false, false);
  EXPECT_EQ(t.next_row, 12);
  t.set(57, c_name, str("y"), false, false);
  EXPECT_EQ(t.next_row, 58);
  EXPECT_EQ(slurp(path + "/index.txt"),
            std::to_string(57 + table::row_number_block));
  EXPECT_EQ(t.new_row(false), 58);
  // A row below the counter does not move it.
  t.set(20, c_name, str("z"), false, false);
  EXPECT_EQ(t.next_row, 59);
  // The last number is never created, so the counter cannot wrap.
  t.set(table::all - 1, c_name, str("last"), false, false);
  EXPECT_EQ(t.next_row, table::all);
  t.set(table::all, c_name, str("z"), false, false);
  EXPECT_FALSE(t.row_exists(table::all));
  EXPECT_EQ(t.new_row(false), 0);
  EXPECT_EQ(t.next_row, table::all);
  t.delete_row(table::all - 1);
  // Row 0 and negative rows are never created.
  t.set(0, c_name, str("z"), true, true);
  t.set(-3, c_name, str("z"), true, true);
  EXPECT_FALSE(t.row_exists(0));
  EXPECT_FALSE(t.row_exists(-3));
  EXPECT_EQ(t.size(), 4);
}

TEST_F(users_fixture, empty_and_unchanged_rows_write_no_file) {
  static int calls;
  calls = 0;
  t.set_callback([](table&, int) { calls++; });

  // Created by an empty value: not modified, so no file.
  t.set(3, c_name, str::null, true, true);
  EXPECT_TRUE(t.row_exists(3));
  EXPECT_FALSE(file_present(file(3)));
  EXPECT_EQ(calls, 1);

  t.set(3, c_name, str("a&<b"), true, true);
  EXPECT_EQ(slurp(file(3)),
            "<?xml version=\"1.0\" "
            "encoding=\"utf-8\"?>\r\n<row><name>a&amp;&lt;b</name></row>");
  EXPECT_EQ(calls, 2);

  // The same value again: no rewrite, but the callback still runs.
  unlink(file(3).c_str());
  t.set(3, c_name, str("a&<b"), true, true);
  EXPECT_FALSE(file_present(file(3)));
  EXPECT_EQ(calls, 3);

  // save=true without notify: no callback.
  t.set(3, c_name, str("c"), true, false);
  EXPECT_TRUE(file_present(file(3)));
  EXPECT_EQ(calls, 3);

  // new_row(save) writes the empty form.
  int r = t.new_row(true);
  EXPECT_EQ(slurp(file(r)),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<row/>");
  EXPECT_EQ(calls, 4);

  // A row whose values were all emptied is the empty form too.
  t.clear_row(3);
  EXPECT_EQ(slurp(file(3)),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<row/>");
  // clear_row of a missing row creates nothing.
  t.clear_row(40);
  EXPECT_FALSE(t.row_exists(40));
}

TEST_F(users_fixture, files_are_owner_only) {
  t.set(1, c_name, str("secret"), true, false);
  struct stat st;
  ASSERT_EQ(stat(file(1).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((path + "/index.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Nothing but the row and the counter is left behind.
  EXPECT_EQ(dir_entries(path), (std::set<std::string>{"1.xml", "index.txt"}));
}

TEST_F(users_fixture, failed_write_keeps_row_modified) {
  // The table's directory is a plain file: every write fails (also as root).
  spit(path, "not a directory");
  t.set(2, c_name, str("v"), true, false);
  EXPECT_TRUE(t.row_map[2].modified);
  unlink(path.c_str());
  t.save_row(2, false);
  EXPECT_FALSE(t.row_map[2].modified);
  EXPECT_EQ(slurp(file(2)),
            "<?xml version=\"1.0\" "
            "encoding=\"utf-8\"?>\r\n<row><name>v</name></row>");
  // The counter write failed too and is retried with the next change.
  EXPECT_EQ(t.new_row(false), 3);
  EXPECT_EQ(slurp(path + "/index.txt"),
            std::to_string(3 + table::row_number_block));
}

TEST_F(users_fixture, delete_and_clear) {
  static std::vector<int> seen;
  seen.clear();
  t.set_callback([](table&, int row) { seen.push_back(row); });
  for (int i = 0; i < 8; i++)
    t.set(t.new_row(false), c_name, str("n"), true, false);
  EXPECT_TRUE(file_present(file(7)));
  t.delete_row(7);
  EXPECT_FALSE(t.row_exists(7));
  EXPECT_FALSE(file_present(file(7)));
  EXPECT_EQ(t.new_row(false), 9);  // numbers are never reused
  t.delete_row(7);                 // a missing row: nothing
  EXPECT_EQ(seen, std::vector<int>{7});

  seen.clear();
  t.clear();
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 8, 9}));
  EXPECT_EQ(t.size(), 0);
  EXPECT_EQ(t.find(c_domain, str::null), 0);
  EXPECT_EQ(dir_entries(path), std::set<std::string>{"index.txt"});
  EXPECT_EQ(slurp(path + "/index.txt"),
            std::to_string(table::row_number_block));
  EXPECT_EQ(t.new_row(false), 1);
}

// Numbers are reserved in blocks: the counter file is written once per
// block, always ahead of every number handed out, so a table reopened after
// a crash (rows deleted, the counter never written again) never hands out a
// number twice.
TEST_F(users_fixture, counter_reserves_blocks_and_survives_a_crash) {
  std::set<std::string> counter_values;
  int highest = 0;
  for (int i = 0; i < 40; i++) {
    int row = t.new_row(true);
    highest = row;
    std::string counter = slurp(path + "/index.txt");
    counter_values.insert(counter);
    EXPECT_GT(std::stoi(counter), row) << row;
  }
  EXPECT_EQ(counter_values.size(), 3u);  // blocks at rows 1, 17 and 33
  for (int row = 30; row <= highest; row++) t.delete_row(row);
  table after(true);
  after.add_column(c_name, false);
  after.open(from_std(path));
  EXPECT_GT(after.new_row(false), highest);
}

// A table whose rows live in memory never writes its counter file.
TEST(memory_counter, rows_in_memory_leave_the_counter_file_alone) {
  temp_dir dir;
  std::string path = dir / "registrations";
  table t(true, true);
  t.add_column(c_name, false);
  t.open(from_std(path));
  for (int i = 1; i <= 5; i++) EXPECT_EQ(t.new_row(false), i);
  t.set(9, c_name, str("x"), false, false);
  EXPECT_EQ(t.new_row(false), 10);
  EXPECT_FALSE(file_present(path + "/index.txt"));
}

// The index's two ranges give exactly the rows that a scan of field 0 does.
TEST_F(users_fixture, select_head_with_and_without_index) {
  const char* values[] = {"abc", "abc#1", "abc#2#x", "abcd", "abc!",   "ab", "",
                          "#t",  "abc$",  "abd#1",   "abc#", "abc\x7f"};
  int row = 1;
  for (const char* v : values) {
    t.set(row, c_domain, str(v), false, false);  // indexed
    t.set(row, c_name, str(v), false, false);    // not indexed
    row++;
  }
  for (const char* head : {"abc", "ab", "", "abcd", "zz", "abc#1"}) {
    std::vector<int> expected;
    std::string h = head;
    for (int r = 1; r < row; r++) {
      std::string v = values[r - 1];
      if (h.find('#') == std::string::npos &&
          (v == h || v.rfind(h + "#", 0) == 0))
        expected.push_back(r);
    }
    EXPECT_EQ(as_vector(t.select_head(c_domain, str(head), '#')), expected)
        << head;
    EXPECT_EQ(as_vector(t.select_head(c_name, str(head), '#')), expected)
        << head;
  }
  EXPECT_EQ(as_vector(t.select_head(c_domain, str("abc"), '#')),
            (std::vector<int>{1, 2, 3, 11}));
  EXPECT_TRUE(t.select_head(str("nosuch"), str("abc"), '#').empty());
}

TEST_F(users_fixture, indexed_find_returns_least_recent_writer) {
  t.set(5, c_domain, str("1"), false, false);
  t.set(2, c_domain, str("1"), false, false);
  EXPECT_EQ(t.find(c_domain, str("1")), 5);
  t.set(2, c_domain, str("1"), false, false);  // the other row again: still 5
  EXPECT_EQ(t.find(c_domain, str("1")), 5);
  t.set(5, c_domain, str("1"), false,
        false);  // the first row again, same value
  EXPECT_EQ(t.find(c_domain, str("1")), 2);
  // Unindexed: the smallest row.
  t.set(5, c_name, str("n"), false, false);
  t.set(2, c_name, str("n"), false, false);
  EXPECT_EQ(t.find(c_name, str("n")), 2);
  // find2 walks the entries of value 1 in index order.
  t.set(2, c_type, str("t"), false, false);
  t.set(5, c_type, str("t"), false, false);
  EXPECT_EQ(t.find2(c_domain, str("1"), c_type, str("t")), 2);
  EXPECT_EQ(t.find2(c_type, str("t"), c_domain, str("1")), 2);
  t.set(2, c_type, str("t"), false, false);
  EXPECT_EQ(t.find2(c_type, str("t"), c_domain, str("1")), 5);
  EXPECT_EQ(t.find3(c_type, str("t"), c_domain, str("1"), c_name, str("n")), 5);
  EXPECT_EQ(t.find3(c_type, str("t"), c_domain, str("1"), c_name, str("x")), 0);
  EXPECT_EQ(t.count(c_domain, str("1")), 2);
  EXPECT_EQ(t.count2(c_domain, str("1"), c_type, str("t")), 2);
  // Unknown columns find nothing.
  EXPECT_EQ(t.find(str("nope"), str("1")), 0);
  EXPECT_EQ(t.count(str("nope"), str::null), 0);
  EXPECT_TRUE(t.select(str("nope"), str::null, table::all, 0, false).empty());
  EXPECT_TRUE(t.get(2, str("nope")).empty());
  EXPECT_TRUE(t.get(99, c_domain).empty());
}

TEST_F(users_fixture, add_column_switches_index) {
  t.set(5, c_name, str("v"), false, false);
  t.set(2, c_name, str("v"), false, false);
  EXPECT_EQ(t.find(c_name, str("v")), 2);
  t.add_column(c_name, true);  // index built in ascending row order
  EXPECT_EQ(t.find(c_name, str("v")), 2);
  t.set(2, c_name, str("v"), false, false);
  EXPECT_EQ(t.find(c_name, str("v")), 5);
  t.add_column(c_name, true);  // same flag: unchanged
  EXPECT_EQ(t.find(c_name, str("v")), 5);
  t.add_column(c_name, false);  // dropped: scan again
  EXPECT_EQ(t.find(c_name, str("v")), 2);
  // A new column grows every row.
  t.add_column(c_user, false);
  row_values values;
  t.get_row(5, values);
  EXPECT_EQ(values.size(), 6u);
  EXPECT_TRUE(values[c_user].empty());
}

TEST_F(users_fixture, selections_limit_in_visit_order) {
  // Rows 1..30; the indexed value "d" is written in descending row order.
  for (int r = 30; r >= 1; r--) {
    t.set(r, c_domain, str("d"), false, false);
    t.set(r, c_name, str("n"), false, false);
  }
  auto range = [](int a, int b) {
    std::vector<int> v;
    for (int i = a; i <= b; i++) v.push_back(i);
    return v;
  };
  // reverse with max 10: the ten highest, ascending.
  EXPECT_EQ(as_vector(t.select(c_domain, str("d"), 10, 0, true)),
            range(21, 30));
  EXPECT_EQ(as_vector(t.select(c_name, str("n"), 10, 0, true)), range(21, 30));
  // skip 10, max 10 on the index: the 11th..20th in index order (rows 20..11).
  EXPECT_EQ(as_vector(t.select(c_domain, str("d"), 10, 10, false)),
            range(11, 20));
  EXPECT_EQ(as_vector(t.select(c_domain, str("d"), 5, 0, false)),
            range(26, 30));
  // Unindexed: ascending row order.
  EXPECT_EQ(as_vector(t.select(c_name, str("n"), 5, 0, false)), range(1, 5));
  EXPECT_EQ(as_vector(t.rows(3, 2, false)), range(3, 5));
  EXPECT_EQ(as_vector(t.rows(3, 0, true)), range(28, 30));
  EXPECT_TRUE(t.select(c_domain, str("d"), 0, 0, false).empty());
  EXPECT_EQ(t.select(c_domain, str("d"), table::all, 0, false).size(), 30u);
  EXPECT_EQ(
      as_vector(t.select2(c_domain, str("d"), c_name, str("n"), 2, 0, false)),
      range(29, 30));

  t.set(3, c_name, str("m"), false, false);
  EXPECT_EQ(as_vector(t.select_not(c_name, str("n"))), std::vector<int>{3});

  t.delete_rows(c_domain, str("d"));
  EXPECT_EQ(t.size(), 0);
}

TEST_F(users_fixture, select_ge_is_byte_order) {
  const char* values[] = {"2009", "201", "3", "10", "2008", "1999"};
  for (int i = 0; i < 6; i++) {
    t.set(i + 1, c_type, str(values[i]), false, false);  // indexed
    t.set(i + 1, c_name, str(values[i]), false, false);  // not indexed
    t.set(i + 1, c_alias, str(i == 1 ? "b" : "a"), false, false);
  }
  EXPECT_EQ(as_vector(t.select_ge(c_type, str("2009"), c_alias, str("a"))),
            (std::vector<int>{1, 3}));
  EXPECT_EQ(as_vector(t.select_ge(c_name, str("2009"), c_alias, str("a"))),
            (std::vector<int>{1, 3}));
  EXPECT_EQ(as_vector(t.select_ge(c_name, str("2009"), c_alias, str("b"))),
            (std::vector<int>{2}));
  EXPECT_TRUE(t.select_prefix(c_alias, str("a"), c_name, str("20")));
  EXPECT_FALSE(t.select_prefix(c_alias, str("b"), c_name, str("3")));
  EXPECT_TRUE(t.select_prefix(c_alias, str("a"), c_type, str("3")));
  EXPECT_FALSE(t.select_prefix(c_alias, str("a"), str("nope"), str("3")));
}

TEST(table_store, no_auto_create_logs_and_ignores) {
  table calls(false);
  calls.disable_auto_create();
  calls.add_column(c_id, true);
  calls.open(str("calls"));
  int r = calls.new_row(false);
  calls.set(r, c_id, str("call-1"), false, false);
  calls.delete_row(r);
  calls.set(r, c_id, str("call-2"), true, true);
  EXPECT_FALSE(calls.row_exists(r));
  EXPECT_EQ(calls.find(c_id, str("call-2")), 0);
  // Not stored: nothing on disk, no callback.
  static int called;
  called = 0;
  calls.set_callback([](table&, int) { called++; });
  int r2 = calls.new_row(true);
  calls.save_row(r2, true);
  EXPECT_EQ(called, 0);
  EXPECT_FALSE(file_present("calls"));
  EXPECT_EQ(to_std(calls.debug_info()), "idx=3 size=1");
}

TEST(table_store, set_row_skips_unknown_columns) {
  table t(false);
  t.add_column(c_name, false);
  t.add_column(c_id, true);
  row_values v;
  v[c_name] = str("n");
  v[c_id] = str("7");
  v[str("bogus")] = str("x");
  t.set_row(9, v);
  row_values back;
  t.get_row(9, back);
  EXPECT_EQ(back.size(), 2u);
  EXPECT_EQ(to_std(back[c_name]), "n");
  EXPECT_EQ(t.find(c_id, str("7")), 9);
  t.get_row(10, back);
  EXPECT_TRUE(back.empty());
}

}  // namespace

namespace {

TEST(table_store, get_row_refills_any_map) {
  table a(false), b(false);
  a.add_column(c_name, false);
  a.add_column(c_id, true);
  b.add_column(c_type, false);
  b.add_column(c_user, false);
  a.set(1, c_name, str("n1"), false, false);
  a.set(2, c_id, str("i2"), false, false);
  b.set(1, c_user, str("u"), false, false);

  row_values v;
  a.get_row(1, v);
  EXPECT_EQ(to_std(v[c_name]), "n1");
  a.get_row(2, v);  // same names: every value replaced, empties included
  EXPECT_EQ(v.size(), 2u);
  EXPECT_TRUE(v[c_name].empty());
  EXPECT_EQ(to_std(v[c_id]), "i2");
  b.get_row(1, v);  // same size, other names
  EXPECT_EQ(v.size(), 2u);
  EXPECT_EQ(v.count(c_name), 0u);
  EXPECT_EQ(to_std(v[c_user]), "u");
}

}  // namespace
