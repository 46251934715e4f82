#include <gtest/gtest.h>
#include <sys/stat.h>

#include "config/table.h"
#include "table_test_util.h"

namespace {

const str c_alias("alias"), c_domain("domain"), c_type("type"), c_id("id");

const std::string decl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";

struct load_fixture : ::testing::Test {
  temp_dir dir;
  std::string path = dir / "users";
  table t{true};

  void SetUp() override {
    mkdir(path.c_str(), 0700);
    t.add_column(c_alias, false);
    t.add_column(c_domain, true);
    t.add_column(c_type, false);
    t.add_column(c_id, true);
  }
  void put(const std::string& name, const std::string& text) {
    spit(path + "/" + name, text);
  }
  void open() { t.open(from_std(path)); }
};

TEST_F(load_fixture, only_positive_numbered_xml_entries_load) {
  put("index.txt", "11");
  put("3.xml", decl + "<row><alias>three</alias></row>");
  put("10.xml", "<row><alias>ten</alias></row>");
  put("readme.txt", "<row><alias>readme</alias></row>");
  put("0.xml", "<row><alias>zero</alias></row>");
  put("x.xml", "<row><alias>x</alias></row>");
  put("4.xml.tmpAbC123", "<row><alias>temporary</alias></row>");
  put("-2.xml", "<row><alias>negative</alias></row>");
  mkdir((path + "/5.xml.d").c_str(), 0700);
  open();
  EXPECT_EQ(t.size(), 2);
  EXPECT_EQ(to_std(t.get(3, c_alias)), "three");
  EXPECT_EQ(to_std(t.get(10, c_alias)), "ten");
  EXPECT_EQ(t.next_row, 11);
}

TEST_F(load_fixture, roots_children_and_values) {
  put("1.xml", decl + "<entry><alias>skipped</alias></entry>");
  put("2.xml", "");
  put("3.xml", "not xml at all");
  // Children in any order, unknown columns dropped, entities decoded, a
  // comment before the root.
  put("4.xml",
      "<!-- c "
      "--><row><id>9</id><bogus>b</bogus><alias>a&lt;&amp;b</alias><domain>1</"
      "domain></row>");
  open();
  EXPECT_EQ(t.size(), 1);
  EXPECT_EQ(to_std(t.get(4, c_alias)), "a<&b");
  EXPECT_EQ(to_std(t.get(4, c_id)), "9");
  EXPECT_EQ(t.find(c_domain, str("1")), 4);
  EXPECT_FALSE(t.row_map[4].modified);
  // The next store rewrites the file in column order without the unknown one.
  t.set(4, c_type, str("extensions"), true, false);
  EXPECT_EQ(slurp(path + "/4.xml"),
            decl +
                "<row><alias>a&lt;&amp;b</alias><domain>1</domain><id>9</id>"
                "<type>extensions</type></row>");
}

TEST_F(load_fixture, counter_file_and_highest_row) {
  struct c {
    const char* counter;  // null: no index.txt
    int expected;
  } cases[] = {
      {"250", 250},            // above every row: taken as it is
      {nullptr, 8},            // missing: above the highest row
      {"", 8},      {"3", 8},  // stale: raised above the highest row
      {"abc", 8},              // no digits
      {"0", 8},
  };
  for (const c& k : cases) {
    unlink((path + "/index.txt").c_str());
    if (k.counter) put("index.txt", k.counter);
    put("7.xml", "<row><alias>seven</alias></row>");
    put("2.xml", "<row><alias>two</alias></row>");
    open();
    EXPECT_EQ(t.next_row, k.expected) << (k.counter ? k.counter : "(none)");
    EXPECT_EQ(t.new_row(false), k.expected);
    EXPECT_EQ(to_std(t.get(7, c_alias)), "seven");
  }
  // Row files that do not load (empty, another root) still hold their
  // number: a new row must not be written over them.
  unlink((path + "/index.txt").c_str());
  put("12.xml", "");
  put("9.xml", "<entry><alias>kept</alias></entry>");
  open();
  EXPECT_EQ(t.size(), 2);
  EXPECT_EQ(t.next_row, 13);
  EXPECT_EQ(slurp(path + "/9.xml.bad"), "<entry><alias>kept</alias></entry>");

  // An empty directory with no counter starts at 1; a missing directory too.
  temp_dir other;
  table u(true);
  u.add_column(c_alias, false);
  u.open(from_std(other / "missing"));
  EXPECT_EQ(u.next_row, 1);
  EXPECT_EQ(u.size(), 0);
}

// A row file that cannot be a row is moved aside, logged at level 0 with the
// table and row, and its row does not exist; a good row beside it loads.
TEST_F(load_fixture, damaged_row_files_are_kept_aside) {
  struct {
    const char* what;
    std::string text;  // "" with dir: a folder in the file's place
    bool dir;
    const char* reason;
  } cases[] = {
      {"truncated", decl + "<row><alias>cut</alias><id>4", false, "is cut off"},
      {"cut in a value", decl + "<row><alias>cu", false, "is cut off"},
      {"garbage", "\x01\xfe garbage <", false, "has no row element"},
      {"another root", decl + "<entry><alias>e</alias></entry>", false,
       "has no row element"},
      {"empty", "", false, "is empty"},
      {"a folder", "", true, "is not a plain file"},
  };
  for (const auto& c : cases) {
    log_everything();
    put("1.xml", decl + "<row><alias>good</alias></row>");
    put("2.xml.bad", "an earlier one");
    std::string file = path + "/2.xml";
    if (c.dir)
      ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
    else
      put("2.xml", c.text);
    open();
    EXPECT_FALSE(t.row_exists(2)) << c.what;
    EXPECT_EQ(to_std(t.get(1, c_alias)), "good") << c.what;
    EXPECT_FALSE(file_present(file)) << c.what;
    // The earlier kept file stays; this one takes the next free name.
    EXPECT_EQ(slurp(path + "/2.xml.bad"), "an earlier one") << c.what;
    std::string kept = file + ".bad.1";
    if (c.dir) {
      struct stat st;
      EXPECT_TRUE(::stat(kept.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
      rmdir(kept.c_str());
    } else {
      EXPECT_EQ(slurp(kept), c.text) << c.what;
      unlink(kept.c_str());
    }
    bool found = false;
    log_mutex.lock();
    for (const log_entry& e : log_entries)
      found |= e.level == 0 &&
               to_std(e.text) == "Table " + path + " row 2: the file " +
                                     c.reason + ", kept as " + kept +
                                     "; the row is not loaded";
    log_mutex.unlock();
    EXPECT_TRUE(found) << c.what;
    // The next new row does not take the damaged row's number.
    EXPECT_GT(t.next_row, 2) << c.what;
  }
  log_reset_state();
}

// A file where the table's folder should be: level 0, the table is empty.
TEST(table_folder, a_file_in_the_folders_place_loads_nothing) {
  temp_dir dir;
  std::string path = dir / "extensions";
  spit(path, "<row><password>x</password></row>");
  log_everything();
  table t(true);
  t.add_column(c_alias, false);
  t.open(from_std(path));
  EXPECT_EQ(t.size(), 0);
  bool found = false;
  for (const std::string& text : logged_texts())
    found |= text == "Table " + path + ": not a folder; the table is empty";
  EXPECT_TRUE(found);
  log_reset_state();
}

TEST_F(load_fixture, unstored_table_reads_only_the_counter) {
  put("index.txt", "40");
  put("1.xml", "<row><alias>one</alias></row>");
  table m(false);
  m.add_column(c_alias, false);
  m.open(from_std(path));
  EXPECT_EQ(m.size(), 0);
  EXPECT_EQ(m.next_row, 40);
}

TEST_F(load_fixture, duplicate_row_names_keep_one_index_entry) {
  put("5.xml", "<row><domain>1</domain></row>");
  put("05.xml", "<row><domain>1</domain></row>");
  open();
  EXPECT_EQ(t.size(), 1);
  EXPECT_EQ(t.count(c_domain, str("1")), 1);
  t.delete_row(5);
  EXPECT_EQ(t.count(c_domain, str("1")), 0);
  EXPECT_EQ(t.find(c_domain, str("1")), 0);
}

TEST_F(load_fixture, reopen_discards_memory_and_reloads) {
  open();
  int r = t.new_row(false);
  t.set(r, c_alias, str("kept"), true, false);
  int gone = t.new_row(false);
  t.set(gone, c_alias, str("unsaved"), false, false);
  open();
  EXPECT_EQ(t.size(), 1);
  EXPECT_EQ(to_std(t.get(r, c_alias)), "kept");
  // Numbering goes on after the unsaved row, within one reserved block.
  EXPECT_GE(t.next_row, 3);
  EXPECT_LT(t.next_row, 3 + table::row_number_block);
  EXPECT_EQ(t.find(c_alias, str("unsaved")), 0);
}

}  // namespace
