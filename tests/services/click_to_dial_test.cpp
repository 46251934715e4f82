// Click-to-dial: the caller-service call it starts, and a first number
// that cannot ring.
#include "services/click_to_dial.h"

#include <gtest/gtest.h>

#include "../callcontrol/leg_fixture.h"
#include "callcontrol/calls.h"
#include "config/schema.h"
#include "features/entries.h"
#include "services/entries.h"

namespace {

// 202 has two registered phones and 203 none, which gives one number that rings on two legs and
// one that cannot ring.
struct click_to_dial : leg_fixture {
  void SetUp() override {
    leg_fixture::SetUp();
    fill_service_entries();
    fill_feature_entries();
    for (int r : {1, 2}) {
      registrations.set(r, col_tuser, str(ext[2], 1), false, false);
      registrations.set(r, col_callid, str(("reg" + std::to_string(r)).c_str()),
                        false, false);
    }
  }
};

TEST_F(click_to_dial, rings_the_first_number_as_the_second) {
  // Both ways of starting must leave the same row and the same legs; just the mode differs, c2d or
  // c2d2.
  for (bool at_once : {false, true}) {
    calls.clear();
    str id = at_once
                 ? start_click_to_dial2(ext[2], str("202"), str("205"), str())
                 : start_click_to_dial(ext[2], str("202"), str("205"), str());
    int row = calls.find(col_id, id);
    ASSERT_TRUE(row) << at_once;
    EXPECT_EQ(col(row, col_type), "caller");
    EXPECT_EQ(col(row, col_ivr_state), at_once ? "c2d2" : "c2d");
    EXPECT_EQ(col(row, col_ivr_var2), "20");
    // The row keeps 205 as the calling party and 202 as the called one. The legs below carry the
    // To of the row as their From.
    EXPECT_EQ(col(row, col_from), "<sip:205@d1.example>");
    EXPECT_EQ(col(row, col_to), "<sip:202@d1.example>");
    int legs = 0;
    // Draining empties the bus, so the second pass does not count the legs of the first.
    for (const bus_command& c : bus.drain()) {
      if (c.name != "StartDialog") continue;
      legs++;
      EXPECT_EQ(c.child("From"), "<sip:202@d1.example>");
    }
    EXPECT_EQ(legs, 2);
  }
}

TEST_F(click_to_dial, an_account_without_phones_ends_at_once) {
  str id = start_click_to_dial(ext[3], str("203"), str("202"), str());
  // The Call-ID is returned although the call has already ended, so a caller of this function
  // cannot take it as proof that the row exists.
  EXPECT_FALSE(id.empty());
  EXPECT_FALSE(calls.find(col_id, id));
  bool ended = false;
  for (const bus_command& c : bus.drain()) {
    EXPECT_NE(c.name, "StartDialog");
    // The whole list is searched because the place of the 487 among the commands does not matter.
    ended |= c.name == "SetDialogState" && c.child("StateCode") == "487";
  }
  EXPECT_TRUE(ended);
}

}  // namespace
