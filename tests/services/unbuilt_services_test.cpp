// Calls routed to the feature services are answered by them: a call to a
// flag toggles it and plays its confirmation, a star code starts its
// dialogue.
#include "../callcontrol/leg_fixture.h"
#include "callcontrol/calls.h"
#include "callcontrol/routing.h"
#include "config/schema.h"
#include "features/entries.h"
#include "services/entries.h"

namespace {

struct unbuilt_services : leg_fixture {
  void SetUp() override {
    leg_fixture::SetUp();
    fill_service_entries();
    fill_feature_entries();
  }
};

TEST_F(unbuilt_services, routed_flag_call_is_answered) {
  int flag_row = srvflags.new_row(false);
  srvflags.set(flag_row, col_state, str("false"), true, false);
  add_account(d1, t_srvflags, "303", flag_row);
  int row = leg("r@h#1", "", ext[1], d1);
  calls.set(row, col_from, str("<sip:201@d1.example>"), false, false);
  bus.clear();
  route_call(ext[1], row, str("sip:303@d1.example"),
             str("<sip:303@d1.example>"));
  std::vector<bus_command> sent = bus.drain();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().name, "SetDialogState");
  EXPECT_EQ(sent.back().child("CallID"), "r@h#1");
  EXPECT_EQ(sent.back().child("StateCode"), "200");
  EXPECT_NE(sent.back().child("PlayFile").find("bi_gong1.wav"),
            std::string::npos);
  EXPECT_EQ(srvflags.get(flag_row, col_state), str("true"));
  ASSERT_TRUE(calls.row_exists(row));
  EXPECT_EQ(calls.get(row, col_type), str("srvflag"));
}

// The intercom code without a number asks for the extension.
TEST_F(unbuilt_services, intercom_code_asks_for_the_extension) {
  domains.set(d1, col_code_intercom, str("*90"), false, false);
  int row = leg("r@h#1", "", ext[1], d1);
  calls.set(row, col_from, str("<sip:201@d1.example>"), false, false);
  bus.clear();
  route_call(ext[1], row, str("sip:*90@d1.example"),
             str("<sip:*90@d1.example>"));
  std::vector<bus_command> sent = bus.drain();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().name, "SetDialogState");
  EXPECT_EQ(sent.back().child("StateCode"), "200");
  EXPECT_NE(sent.back().child("PlayFile").find("aa_enter_extension_number.wav"),
            std::string::npos);
  ASSERT_TRUE(calls.row_exists(row));
  EXPECT_EQ(calls.get(row, col_ivr_state), str("ie"));
  EXPECT_EQ(calls.get(row, col_type), str("starcode"));
}

}  // namespace
