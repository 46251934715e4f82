// Button codes from phones: shared-line seizure and release, do-not-disturb,
// agent login, call forward all.
#include "provisioning/button_codes.h"

#include <gtest/gtest.h>

#include "config/account_lookups.h"
#include "phone_fixture.h"

namespace {

class ButtonCodes : public phone_fixture {
 protected:
  void SetUp() override {
    phone_fixture::SetUp();
    set_domain(col_code_seize, "*50");
    set_domain(col_code_unseize, "*5");
    set_domain(col_code_dnde, "*76");
    set_domain(col_code_dndd, "*77");
    set_domain(col_code_agent_login, "*64");
    set_domain(col_code_agent_logout, "*64");
    set_domain(col_code_cfae, "*71");
    set_domain(col_code_cfad, "*72");
    reg201 = add_registration(ext[1], "");
    reg202 = add_registration(ext[2], "");
  }
  void press(int reg, const char* code, const char* from = nullptr) {
    std::string f = from
                        ? from
                        : "<sip:" +
                              text_of(user_alias_name(
                                  registrations.get(reg, col_fuser).to_int())) +
                              "@pbx.example>";
    std::string t = std::string("<sip:") + code + "@pbx.example>";
    handle_button_code(reg, str(f.c_str()), str(t.c_str()));
  }
  std::string holder() { return text_of(colines.get(line, col_user)); }
  std::string setting(int account, const str& column) {
    return text_of(get_extension_setting(account, column));
  }
  int reg201 = 0, reg202 = 0;
};

TEST_F(ButtonCodes, SeizeMoveAndRelease) {
  press(reg201, "*50L1");
  EXPECT_EQ(holder(), std::to_string(ext[1]));
  std::string ts = text_of(colines.get(line, col_ts));
  ASSERT_EQ(ts.size(), 16u);
  EXPECT_EQ(ts.find_first_not_of("0123456789abcdef"), std::string::npos);
  press(reg202, "*50L1");
  EXPECT_EQ(holder(), std::to_string(ext[2]));
  // The release code is shorter than the seize code: the rest is cut after
  // its own length.
  press(reg201, "*5L1");
  EXPECT_EQ(holder(), "");
  EXPECT_EQ(text_of(colines.get(line, col_ts)), "");
}

TEST_F(ButtonCodes, UnknownOrWrongLineChangesNothing) {
  int other = colines.new_row(false);
  colines.set(other, col_user, s("99"), false, false);
  press(reg201, "*50L9");
  EXPECT_EQ(count_log("Seize line: Cannot find line L9"), 1);
  press(reg201, "*50202");  // an extension, not a line
  EXPECT_EQ(count_log("Seize line: Cannot find line 202"), 1);
  press(reg201, "*5202");
  EXPECT_EQ(holder(), "");
  EXPECT_EQ(text_of(colines.get(other, col_user)), "99");
}

TEST_F(ButtonCodes, DoNotDisturbToggleAndSet) {
  set_domain(col_code_dndd, "*76");  // equal codes toggle
  press(reg201, "*76");
  EXPECT_EQ(setting(ext[1], col_dnd), "true");
  press(reg201, "*76");
  EXPECT_EQ(setting(ext[1], col_dnd), "false");
  set_domain(col_code_dndd, "*77");  // different codes set
  press(reg201, "*76");
  press(reg201, "*76");
  EXPECT_EQ(setting(ext[1], col_dnd), "true");
  press(reg201, "*77");
  press(reg201, "*77");
  EXPECT_EQ(setting(ext[1], col_dnd), "false");
}

TEST_F(ButtonCodes, AgentLoginToggles) {
  press(reg201, "*64");  // empty counts as logged in
  EXPECT_EQ(setting(ext[1], col_agent_login), "false");
  press(reg201, "*64");
  EXPECT_EQ(setting(ext[1], col_agent_login), "true");
  set_domain(col_code_agent_logout, "*65");
  press(reg201, "*64");
  EXPECT_EQ(setting(ext[1], col_agent_login), "true");
  press(reg201, "*65");
  EXPECT_EQ(setting(ext[1], col_agent_login), "false");
}

TEST_F(ButtonCodes, CallForwardAll) {
  press(reg201, "*715551234");
  EXPECT_EQ(setting(ext[1], col_cfa), "5551234");
  press(reg201, "*71");
  EXPECT_EQ(setting(ext[1], col_cfa), "");
  press(reg201, "*71777");
  press(reg201, "*72");
  EXPECT_EQ(setting(ext[1], col_cfa), "");
}

TEST_F(ButtonCodes, EmptyCodesMatchNothing) {
  set_domain(col_code_seize, "");
  set_domain(col_code_unseize, "");
  set_domain(col_code_cfae, "");
  set_domain(col_code_dnde, "");
  set_domain(col_code_dndd, "");
  press(reg201, "L1");
  press(reg201, "5551234");
  EXPECT_EQ(holder(), "");
  EXPECT_EQ(setting(ext[1], col_cfa), "");
  EXPECT_EQ(setting(ext[1], col_dnd), "");
}

TEST_F(ButtonCodes, OnlyTheRegistrationsOwnAccountActs) {
  handle_button_code(0, s("<sip:201@pbx.example>"), s("<sip:*76@pbx.example>"));
  press(reg201, "*76", "<sip:202@pbx.example>");
  EXPECT_EQ(setting(ext[1], col_dnd), "");
  EXPECT_EQ(setting(ext[2], col_dnd), "");
  EXPECT_EQ(count_log("Button code from <sip:202@pbx.example> dropped: not "
                      "the registration's account"),
            1);
}

}  // namespace
