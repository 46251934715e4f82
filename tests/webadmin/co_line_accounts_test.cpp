// A trunk's CO lines from the trunk form's text: new lines in the order of
// their words, kept lines with their new type, refused names, removal.
#include "webadmin/co_line_accounts.h"

#include "../config/account_fixture.h"
#include "callcontrol/co_lines.h"
#include "config/account_lookups.h"

namespace {

struct co_line_accounts : account_fixture {
  int d = 0, trunk = 0;
  void SetUp() override {
    account_fixture::SetUp();
    d = add_domain("pbx.example");
    trunk = trunks.new_row(false);
    trunks.set(trunk, col_domain, str(d, 1), true, false);
  }
  std::string lines() {
    str list, subscribe;
    co_lines_of_trunk(trunk, list, subscribe);
    return std::string(list.data(), list.length()) + "|" +
           std::string(subscribe.data(), subscribe.length());
  }
};

TEST_F(co_line_accounts, words_lines_and_removal) {
  create_co_lines(trunk, str("b a:i b"), str("201"));
  EXPECT_EQ(lines(), "a:i b|201");
  row_set rows = colines.select(col_trunk, str(trunk, 1), table::all, 0, false);
  ASSERT_EQ(rows.size(), 2u);
  int first = *rows.begin();
  int a = users.find2(col_type, t_colines, col_id, str(first, 1));
  EXPECT_EQ(user_alias_name(a), str("a"));  // a sorts first: the lower row
  // b keeps its row and gets a type; a goes; c is new.
  int b_line = *rows.rbegin();
  create_co_lines(trunk, str("b:o c"), str("202"));
  EXPECT_EQ(lines(), "b:o c|202");
  EXPECT_TRUE(colines.row_exists(b_line));
  EXPECT_FALSE(colines.row_exists(first));
  EXPECT_EQ(users.find2(col_type, t_colines, col_id, str(first, 1)), 0);
  // The same name twice with and without a type: the second is refused.
  create_co_lines(trunk, str("b:o c d d:i"), str());
  EXPECT_EQ(count_log("Could not create CO line d"), 1);
  create_co_lines(trunk, str(), str());
  EXPECT_EQ(lines(), "|");
  EXPECT_TRUE(
      colines.select(col_trunk, str(trunk, 1), table::all, 0, false).empty());
}

}  // namespace
