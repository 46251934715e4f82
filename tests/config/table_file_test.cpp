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
  EXPECT_EQ(slurp(path + "/9.xml"), "<entry><alias>kept</alias></entry>");

  // An empty directory with no counter starts at 1; a missing directory too.
  temp_dir other;
  table u(true);
  u.add_column(c_alias, false);
  u.open(from_std(other / "missing"));
  EXPECT_EQ(u.next_row, 1);
  EXPECT_EQ(u.size(), 0);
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
  EXPECT_EQ(t.next_row, 3);
  EXPECT_EQ(t.find(c_alias, str("unsaved")), 0);
}

}  // namespace
