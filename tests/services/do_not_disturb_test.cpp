#include "services/do_not_disturb.h"

#include "../support/pbx_config.h"
#include "callcontrol/permission_lists.h"

namespace {

struct do_not_disturb : pbx_config {};

TEST_F(do_not_disturb, dnd_and_the_disturb_list) {
  const struct {
    const char* dnd;
    const char* disturb;
    bool with_caller;
    bool result;
  } cases[] = {
      {"true", "", true, true},
      {"true", "", false, true},
      {"TRUE", "", true, false},  // exact comparison
      {"", "", true, false},
      {"false", "", false, false},
      {"true", "*", true, false},
      {"true", "*", false, true},  // no caller: the list is not consulted
      {"true", "20?", true, false},
      {"true", "203 201", true, false},
      {"true", "203", true, true},
  };
  for (const auto& c : cases) {
    set_extension(ext[2], col_dnd, c.dnd);
    set_extension(ext[2], col_disturb, c.disturb);
    EXPECT_EQ(account_is_dnd(ext[2], c.with_caller ? ext[1] : 0), c.result)
        << c.dnd << " / '" << c.disturb << "' caller " << c.with_caller;
  }
}

// The attendant's and the service flag's users.id name rows of their own
// tables, with the same numbers as the rows of 201 and 202.
TEST_F(do_not_disturb, accounts_that_are_no_extensions_are_never_dnd) {
  set_extension(ext[1], col_dnd, "true");
  set_extension(ext[2], col_dnd, "true");
  set_extension(ext[1], col_disturb, "*");
  ASSERT_EQ(users.get(attendant_account, col_id), users.get(ext[1], col_id));
  EXPECT_FALSE(account_is_dnd(attendant_account, 0));
  EXPECT_FALSE(account_is_dnd(flag_account, 0));
  EXPECT_FALSE(account_in_list(attendant_account, ext[2], col_disturb));
}

TEST_F(do_not_disturb, the_callers_own_list_does_not_count) {
  set_extension(ext[2], col_dnd, "true");
  set_extension(ext[1], col_disturb, "*");
  EXPECT_TRUE(account_is_dnd(ext[2], ext[1]));
}

TEST_F(do_not_disturb, callbacks_between_two_parties_are_deleted_both_ways) {
  auto add = [](int fuser, int tuser) {
    int r = autocallback.new_row(false);
    autocallback.set(r, col_fuser, fuser ? str(fuser, 1) : str(""), false,
                     false);
    autocallback.set(r, col_tuser, str(tuser, 1), true, false);
    return r;
  };
  int a_to_b = add(ext[1], ext[2]);
  int b_to_a = add(ext[2], ext[1]);
  int a_to_c = add(ext[1], ext[3]);
  int c_to_b = add(ext[3], ext[2]);
  int outside_to_b = add(0, ext[2]);
  delete_auto_callbacks_between(ext[2], ext[1]);
  EXPECT_FALSE(autocallback.row_exists(a_to_b));
  EXPECT_FALSE(autocallback.row_exists(b_to_a));
  EXPECT_EQ(autocallback.get(a_to_c, col_tuser), str(ext[3], 1));
  EXPECT_EQ(autocallback.get(c_to_b, col_tuser), str(ext[2], 1));
  EXPECT_EQ(autocallback.get(outside_to_b, col_tuser), str(ext[2], 1));

  // A caller that is no extension deletes nothing.
  delete_auto_callbacks_between(ext[2], 0);
  EXPECT_EQ(autocallback.get(outside_to_b, col_tuser), str(ext[2], 1));
}

}  // namespace
