#include "callcontrol/permission_lists.h"

#include "../support/pbx_config.h"

namespace {

struct permission_lists : pbx_config {};

TEST_F(permission_lists, patterns_admit_by_primary_alias) {
  int a250 = add_extension(d1, "250");
  int a31 = add_extension(d1, "31");
  int a4 = add_extension(d1, "4");
  const struct {
    const char* list;
    int other;
    bool admitted;
  } cases[] = {
      {"*", a4, true},       {"2* 3?", a250, true}, {"2* 3?", a31, true},
      {"2* 3?", a4, false},  {"", a250, false},     {"  ", a250, false},
      {"4 *", a31, true},     // a "*" word anywhere admits all
      {"25", a250, false},    // whole-name match only
      {" 250 ", a250, true},  // blanks around words
      {"[", a250, false},     // malformed pattern matches nothing
      {"*", 0, true},         // "*" admits even an unknown account
      {"2*", 0, false},       // an unknown account has no name
  };
  for (const auto& c : cases) {
    set_extension(ext[1], col_barge, c.list);
    EXPECT_EQ(account_in_list(ext[1], c.other, col_barge), c.admitted)
        << "list '" << c.list << "' other " << c.other;
  }
}

TEST_F(permission_lists, each_column_is_its_own_list) {
  set_extension(ext[1], col_picom, "202");
  EXPECT_TRUE(account_in_list(ext[1], ext[2], col_picom));
  EXPECT_FALSE(account_in_list(ext[1], ext[2], col_disturb));
  // The list of the other account does not count.
  EXPECT_FALSE(account_in_list(ext[2], ext[1], col_picom));
}

}  // namespace
