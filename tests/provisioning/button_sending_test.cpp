// Button texts reaching the phones: whole profiles, single buttons of
// shared and private profiles, the own-account refresh.
#include <gtest/gtest.h>

#include "phone_fixture.h"
#include "provisioning/button_states.h"
#include "provisioning/web_waits.h"

namespace {

class ButtonSending : public phone_fixture {
 protected:
  void SetUp() override {
    phone_fixture::SetUp();
    set_domain(col_code_dnde, "*76");
    set_domain(col_code_dndd, "*77");
    shared = add_profile();
    for (int i = 1; i <= 3; i++)
      set_ext(ext[i], col_profile, std::to_string(shared).c_str());
  }
  // Receivers' To user parts and the bodies, in order.
  std::vector<std::pair<std::string, std::string>> sent() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const bus_command& m : messages()) {
      EXPECT_EQ(m.child("Type"), "application/x-buttons");
      std::string to = m.child("To");
      size_t at = to.find("sip:");
      out.emplace_back(to.substr(at + 4, 3), m.child("Body"));
    }
    bus.commands.clear();
    return out;
  }
  int shared = 0;
};

TEST_F(ButtonSending, WholeProfileOnceToTheAccount) {
  add_button(shared, "1", "speed", "200", 0);
  add_button(shared, "2", "dnd", "", 0);
  int reg = add_registration(ext[1], "", 0, true);
  add_registration(ext[1], "", 0, false);
  send_phone_buttons(reg);
  auto out = sent();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].first, "201");
  EXPECT_EQ(out[0].second,
            "k=1\r\nn=200\r\na=invite\r\nl=200\r\n\r\n"
            "k=2\r\nn=*76\r\na=message\r\nl=dnd\r\n\r\n");
  std::vector<bus_command> m = bus.named("SendMessage");
  // Without a profile nothing is sent.
  int none = add_registration(ext[4], "", 0, true);
  send_phone_buttons(none);
  EXPECT_TRUE(sent().empty());
}

TEST_F(ButtonSending, SharedProfileReachesEveryUserWithItsOwnState) {
  int dnd = add_button(shared, "2", "dnd", "", 0);
  int speed = add_button(shared, "3", "speed", "200", 0);
  add_registration(ext[1], "", 0, true);
  add_registration(ext[1], "", 0, true);  // two phones: one MESSAGE
  add_registration(ext[2], "", 0, true);
  add_registration(ext[3], "", 0, false);  // asks for no buttons
  set_ext(ext[2], col_dnd, "true");
  send_button_state(dnd, false);
  auto out = sent();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].first, "201");
  EXPECT_EQ(out[0].second, "k=2\r\nn=*76\r\na=message\r\nl=dnd\r\n\r\n");
  EXPECT_EQ(out[1].first, "202");
  EXPECT_EQ(out[1].second,
            "k=2\r\nc=on\r\nn=*77\r\na=message\r\nl=dnd\r\n\r\n");
  send_button_state(speed, false);
  EXPECT_TRUE(sent().empty());
  send_button_state(speed, true);
  EXPECT_EQ(sent().size(), 2u);
}

TEST_F(ButtonSending, PrivateProfileReachesOnlyItsOwner) {
  int own = add_profile(ext[3]);
  set_ext(ext[1], col_profile, std::to_string(own).c_str());
  int b = add_button(own, "1", "extension", "202", ext[2]);
  add_registration(ext[1], "", 0, true);
  add_registration(ext[3], "", 0, true);
  send_button_state(b, false);
  auto out = sent();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].first, "203");
}

TEST_F(ButtonSending, OwnAccountRefreshSendsOnlyOwnAccountButtons) {
  add_button(shared, "1", "dnd", "", 0);
  add_button(shared, "2", "extension", "202", ext[2]);
  add_button(shared, "3", "speed", "200", 0);
  add_registration(ext[1], "", 0, true);
  int token = call_state_change_token().to_int();
  refresh_profile_buttons(ext[1]);
  auto out = sent();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].second.substr(0, 5), "k=1\r\n");
  EXPECT_EQ(call_state_change_token().to_int(), token + 1);
}

}  // namespace
