#include "transport/access_list.h"

#include <gtest/gtest.h>

#include "config/table.h"
#include "net_fixture.h"

namespace {

class access_list_test : public logged_test {
 protected:
  void SetUp() override {
    logged_test::SetUp();
    access_list::clear();
  }
  void TearDown() override {
    access_list::clear();
    logged_test::TearDown();
  }
  static bool admits(const char* address) {
    return access_list::check(endpoint(address, 5060));
  }
};

}  // namespace

TEST_F(access_list_test, longest_matching_prefix_decides) {
  ASSERT_TRUE(access_list::set(ip_from_text("10.0.0.0"), 8, false));
  ASSERT_TRUE(access_list::set(ip_from_text("10.1.2.0"), 24, true));
  ASSERT_TRUE(access_list::set(ip_from_text("2001:db8:1:2::"), 64, false));
  struct row {
    const char* address;
    bool admitted;
  } rows[] = {
      {"10.1.2.3", true},          // the /24 beats the /8
      {"10.9.9.9", false},         // only the /8 matches
      {"192.0.2.1", true},         // nothing matches
      {"2001:db8:1:2::7", false},  // inside the /64
      {"2001:db8:1:3::7", true},   // next /64
      {"::ffff:a09:909", false},   // IPv4-mapped 10.9.9.9: checked as IPv4
      {"::a09:909", true},         // same low bytes, other family
  };
  for (const row& r : rows)
    EXPECT_EQ(admits(r.address), r.admitted) << r.address;
  EXPECT_TRUE(access_list::check(ip_port()));  // no address
}

TEST_F(access_list_test, set_replaces_the_flag_and_erase_removes) {
  access_list::set(ip_from_text("192.0.2.0"), 24, false);
  EXPECT_FALSE(admits("192.0.2.9"));
  // Host bits are ignored: the same entry.
  access_list::set(ip_from_text("192.0.2.77"), 24, true);
  EXPECT_EQ(access_list::size(), 1);
  EXPECT_TRUE(admits("192.0.2.9"));
  access_list::set(ip_from_text("192.0.2.0"), 24, false);
  EXPECT_TRUE(access_list::erase(ip_from_text("192.0.2.0"), 24));
  EXPECT_FALSE(access_list::erase(ip_from_text("192.0.2.0"), 24));
  EXPECT_TRUE(admits("192.0.2.9"));
  EXPECT_EQ(access_list::size(), 0);
}

TEST_F(access_list_test, refuses_bad_lengths) {
  EXPECT_FALSE(access_list::set(ip_from_text("10.0.0.0"), 33, false));
  EXPECT_FALSE(access_list::set(ip_from_text("::"), 129, false));
  EXPECT_FALSE(access_list::set(str("abc"), 8, false));
  EXPECT_FALSE(access_list::set(ip_from_text("10.0.0.0"), -1, false));
  EXPECT_EQ(access_list::size(), 0);
  // Prefix 0 covers the whole family.
  EXPECT_TRUE(access_list::set(ip_from_text("0.0.0.0"), 0, false));
  EXPECT_FALSE(admits("203.0.113.5"));
  EXPECT_TRUE(admits("2001:db8::1"));
}

TEST_F(access_list_test, loads_the_table_rows) {
  table rows(false);
  rows.add_column("adr", false);
  rows.add_column("mask", false);
  rows.add_column("type", false);
  auto add = [&](const char* adr, const char* mask, const char* type) {
    int r = rows.new_row(false);
    rows.set(r, "adr", adr, false, false);
    rows.set(r, "mask", mask, false, false);
    rows.set(r, "type", type, false, false);
  };
  add("10.0.0.0", "8", "false");
  add("10.1.2.0", "24", "true");
  add("[2001:db8::]", "32", "false");
  add("not-an-address", "8", "false");
  add("10.0.0.0", "40", "false");
  access_list::set(ip_from_text("198.51.100.0"), 24, false);  // replaced
  EXPECT_EQ(access_list::load(rows), 3);
  EXPECT_TRUE(admits("198.51.100.1"));
  EXPECT_FALSE(admits("10.9.9.9"));
  EXPECT_TRUE(admits("10.1.2.3"));
  EXPECT_FALSE(admits("2001:db8:ff::1"));
  EXPECT_EQ(log_level_of("Access list: ignoring entry not-an-address/8"), 3);
  EXPECT_EQ(log_level_of("Access list: ignoring entry 10.0.0.0/40"), 3);
}
