// A call routed to a service that is not built yet is not left waiting in
// silence: it ends at once with 480 "Temporarily Unavailable" and its calls
// row goes, the service's stand-in line still written.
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

TEST_F(unbuilt_services, routed_call_ends_with_480) {
  domains.set(d1, col_code_intercom, str("*90"), false, false);
  struct {
    const str* type;  // the account dialled, none for a code
    const char* dialled;
    const char* stand_in;
  } cases[] = {
      {&t_srvflags, "303", "service_flag_call::start: r@h#1"},
  };
  for (const auto& c : cases) {
    if (c.type) add_account(d1, *c.type, c.dialled, 1);
    int row = leg("r@h#1", "", ext[1], d1);
    calls.set(row, col_from, str("<sip:201@d1.example>"), false, false);
    bus.clear();
    forget_log();
    std::string uri = std::string("sip:") + c.dialled + "@d1.example";
    route_call(ext[1], row, str(uri.c_str()), str(("<" + uri + ">").c_str()));
    std::vector<bus_command> sent = bus.drain();
    EXPECT_EQ(count_log(std::string("Stand-in ") + c.stand_in), 1) << c.dialled;
    ASSERT_FALSE(sent.empty()) << c.dialled;
    EXPECT_EQ(sent.back().name, "SetDialogState") << c.dialled;
    EXPECT_EQ(sent.back().child("CallID"), "r@h#1") << c.dialled;
    EXPECT_EQ(sent.back().child("StateCode"), "480") << c.dialled;
    EXPECT_EQ(sent.back().child("StateReason"), "Temporarily Unavailable")
        << c.dialled;
    EXPECT_FALSE(calls.row_exists(row)) << c.dialled;
    EXPECT_EQ(calls.row_count(), 0) << c.dialled;
  }
}

// A star code whose service is not built yet answers and says so.
TEST_F(unbuilt_services, unbuilt_star_code_says_unavailable) {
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
  EXPECT_NE(sent.back().child("PlayFile").find("code_unavailable.wav"),
            std::string::npos);
  ASSERT_TRUE(calls.row_exists(row));
  EXPECT_EQ(calls.get(row, col_ivr_state), str("unavail"));
  EXPECT_EQ(calls.get(row, col_type), str("starcode"));
}

}  // namespace
