// Button profiles: which profile an account uses, copies and deletion.
#include "provisioning/button_profiles.h"

#include "../config/account_fixture.h"
#include "foundation/run_locks.h"

namespace {

class ButtonProfiles : public account_fixture {
 protected:
  void SetUp() override {
    account_fixture::SetUp();
    ctrl_run_mutex.lock();
    dom = add_domain("pbx.example");
    ext = add_extension(dom, {"201"});
  }
  void TearDown() override {
    ctrl_run_mutex.unlock();
    account_fixture::TearDown();
  }
  int add_button(int profile, const char* number, const char* type,
                 const char* parameter, const char* user) {
    int b = buttons.new_row(false);
    buttons.set(b, col_profile, str(profile, 1), false, false);
    buttons.set(b, col_number, s(number), false, false);
    buttons.set(b, col_type, s(type), false, false);
    buttons.set(b, col_parameter, s(parameter), false, false);
    buttons.set(b, col_user, s(user), false, false);
    buttons.set(b, col_line, s(parameter), true, false);
    return b;
  }
  int dom = 0, ext = 0;
};

TEST_F(ButtonProfiles, PrivateProfileWinsOverTheSetting) {
  int shared = create_button_profile(dom, s("Reception"));
  int ext_row = users.get(ext, col_id).to_int();
  extensions.set(ext_row, col_profile, str(shared, 1), false, false);
  EXPECT_EQ(button_profile_of(ext), shared);
  int own = create_button_profile(dom, s("Mine"));
  button_lists.set(own, col_user, str(ext, 1), false, false);
  EXPECT_EQ(button_profile_of(ext), own);
  // Another account, a non-extension and account 0 have none.
  EXPECT_EQ(button_profile_of(add_extension(dom, {"202"})), 0);
  EXPECT_EQ(button_profile_of(add_account(dom, t_hunts, {"400"}, 1)), 0);
  button_lists.set(shared, col_user, s("0"), false, false);
  EXPECT_EQ(button_profile_of(0), 0);
}

TEST_F(ButtonProfiles, CreateNeedsADomainAndIsStored) {
  EXPECT_EQ(create_button_profile(0, s("x")), 0);
  EXPECT_EQ(button_lists.size(), 0);
  int p = create_button_profile(dom, s("Sales"));
  EXPECT_EQ(button_lists.get(p, col_name), "Sales");
  EXPECT_EQ(button_lists.get(p, col_domain), str(dom, 1));
  EXPECT_FALSE(button_lists.row_map[p].modified);  // saved
}

TEST_F(ButtonProfiles, CopyKeepsButtonsButNotTheOwner) {
  int src = create_button_profile(dom, s("Mine"));
  button_lists.set(src, col_user, str(ext, 1), false, false);
  add_button(src, "1", "blf", "202", "7");
  add_button(src, "2", "dnd", "", "0");
  int other = create_button_profile(dom, s("Other"));
  add_button(other, "9", "speed", "200", "0");
  int copy = copy_button_profile(src, s("Copy"));
  ASSERT_NE(copy, 0);
  EXPECT_EQ(button_lists.get(copy, col_user), "");
  EXPECT_EQ(button_lists.get(copy, col_domain), str(dom, 1));
  row_set rows =
      buttons.select(col_profile, str(copy, 1), table::all, 0, false);
  ASSERT_EQ(rows.size(), 2u);
  int first = *rows.begin(), second = *rows.rbegin();
  EXPECT_EQ(buttons.get(first, col_number), "1");
  EXPECT_EQ(buttons.get(first, col_type), "blf");
  EXPECT_EQ(buttons.get(first, col_parameter), "202");
  EXPECT_EQ(buttons.get(first, col_user), "7");
  EXPECT_EQ(buttons.get(first, col_line), "202");
  EXPECT_EQ(buttons.get(second, col_type), "dnd");
  EXPECT_EQ(buttons.get(second, col_user), "0");
  EXPECT_EQ(copy_button_profile(0, s("none")), 0);
  EXPECT_EQ(button_lists.size(), 3);
}

TEST_F(ButtonProfiles, DeleteRemovesEveryButtonOfTheProfile) {
  int p = create_button_profile(dom, s("A"));
  int keep = create_button_profile(dom, s("B"));
  add_button(p, "1", "speed", "200", "0");
  add_button(p, "1", "speed", "201", "0");
  add_button(p, "2", "none", "", "0");
  int kept = add_button(keep, "1", "speed", "200", "0");
  delete_button_profile(0);
  EXPECT_EQ(buttons.size(), 4);
  delete_button_profile(p);
  EXPECT_FALSE(button_lists.row_exists(p));
  EXPECT_EQ(buttons.size(), 1);
  EXPECT_TRUE(buttons.row_exists(kept));
}

}  // namespace
