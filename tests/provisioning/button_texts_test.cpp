// The state text of each button type and of the watched accounts' states.
#include <gtest/gtest.h>

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/constants.h"
#include "phone_fixture.h"
#include "provisioning/button_states.h"

namespace {

const char* a201 = "<sip:201@pbx.example>;tag=1";
const char* a202 = "<sip:202@pbx.example>;tag=2";
const char* a203 = "<sip:203@pbx.example>;tag=3";

class ButtonTexts : public phone_fixture {
 protected:
  void SetUp() override {
    phone_fixture::SetUp();
    profile = add_profile();
    set_domain(col_code_connect, "*8");
    provisioning_calls.translate = [](const str&, const str& item, const str&) {
      return str("L-") + item;
    };
  }
  std::string button(const char* type, const char* parameter, int user,
                     int phone = 0) {
    int b = add_button(profile, "7", type, parameter, user);
    return text_of(button_state_text(b, phone));
  }
  int profile = 0;
};

TEST_F(ButtonTexts, FixedAndOwnAccountTypes) {
  set_domain(col_code_dnde, "*76");
  set_domain(col_code_dndd, "*77");
  set_domain(col_code_agent_login, "*64");
  set_domain(col_code_agent_logout, "*65");
  set_domain(col_code_cfae, "*71");
  set_domain(col_code_cfad, "*72");
  set_domain(col_code_intercom, "*90");
  EXPECT_EQ(button("speed", "200", 0),
            "k=7\r\nn=200\r\na=invite\r\nl=200\r\n\r\n");
  EXPECT_EQ(button("none", "x", 0), "k=7\r\n\r\n");
  EXPECT_EQ(button("private", "", 0), "k=7\r\n\r\n");
  EXPECT_EQ(button("dnd", "", 0, ext[1]),
            "k=7\r\nn=*76\r\na=message\r\nl=L-dnd\r\n\r\n");
  set_ext(ext[1], col_dnd, "true");
  EXPECT_EQ(button("dnd", "", 0, ext[1]),
            "k=7\r\nc=on\r\nn=*77\r\na=message\r\nl=L-dnd\r\n\r\n");
  EXPECT_EQ(button("login", "", 0, ext[1]),
            "k=7\r\nn=*64\r\na=message\r\nl=L-login\r\n\r\n");
  set_ext(ext[1], col_agent_login, "true");
  EXPECT_EQ(button("login", "", 0, ext[1]),
            "k=7\r\nc=on\r\nn=*65\r\na=message\r\nl=L-login\r\n\r\n");
  EXPECT_EQ(button("redirect", "555", 0, ext[1]),
            "k=7\r\nn=*71555\r\na=message\r\nl=L-redirect\r\n\r\n");
  set_ext(ext[1], col_cfa, "555");
  EXPECT_EQ(button("redirect", "555", 0, ext[1]),
            "k=7\r\nc=on\r\nn=*72\r\na=message\r\nl=L-redirect\r\n\r\n");
  EXPECT_EQ(button("intercom", "202", 0, ext[1]),
            "k=7\r\nn=*90202\r\na=invite\r\nl=202\r\n\r\n");
  EXPECT_EQ(button("intercom", "202", 0, 0), "k=7\r\n\r\n");
  set_domain(col_code_intercom, "");
  EXPECT_EQ(button("intercom", "202", 0, ext[1]), "k=7\r\n\r\n");
}

TEST_F(ButtonTexts, LineBreaksInValuesBecomeBlanks) {
  EXPECT_EQ(button("speed", "20\r\nc=on\0", 0),
            "k=7\r\nn=20  c=on\r\na=invite\r\nl=20  c=on\r\n\r\n");
}

TEST_F(ButtonTexts, BlfOffersPickupOnlyWhenAllowed) {
  add_call("r1", a201, a202, c_alerting, ext[1]);
  add_call("r1-b", a201, a202, c_alerting, ext[2], "r1");
  int primary = calls.find(col_id, s("r1"));
  std::string pickup = "k=7\r\nc=pickup\r\nx=ext\r\ni=201\r\nb=in\r\nn=*8" +
                       std::to_string(primary) + "\r\na=invite\r\n";
  set_setting(setting_offer_pickup, s("true"), false);
  EXPECT_EQ(button("blf", "202", ext[2]), pickup + "\r\n");
  set_setting(setting_offer_pickup, s("false"), false);
  EXPECT_EQ(button("blf", "202", ext[2]),
            "k=7\r\nc=pickup\r\nx=ext\r\ni=201\r\nb=in\r\nn=202\r\na=invite\r\n"
            "l=202\r\n\r\n");
  EXPECT_EQ(button("blf", "299", 0),
            "k=7\r\nn=299\r\na=invite\r\nl=299\r\n\r\n");
}

TEST_F(ButtonTexts, ExtensionStates) {
  // 202 rings (a leg of 203's call) while connected to 201.
  int active = add_call("c1", a201, a202, c_connected, ext[1]);
  add_call("c1-b", a201, a202, c_connected, ext[2], "c1");
  int ringing = add_call("r1", a203, a202, c_alerting, ext[3]);
  add_call("r1-b", a203, a202, c_alerting, ext[2], "r1");
  std::string r = "k=7\r\nc=pickup\r\nx=ext\r\ni=203\r\nb=in\r\nn=*8" +
                  std::to_string(ringing) + "\r\na=invite\r\n\r\n";
  EXPECT_EQ(button("extension", "", ext[2]), r);
  calls.delete_row(ringing);
  // Held by 202: 202's own leg is a secondary, the primary is "holding".
  calls.set(active, col_state, c_holding, false, false);
  int held_leg = calls.find(col_id, s("c1-b"));
  EXPECT_EQ(button("extension", "", ext[2]),
            "k=7\r\nc=hold\r\nx=ext\r\ni=201\r\nb=in\r\nn=*8" +
                std::to_string(held_leg) + "\r\na=invite\r\n\r\n");
  calls.set(active, col_state, c_connected, false, false);
  EXPECT_EQ(button("extension", "", ext[2]), "k=7\r\nc=on\r\nx=ext\r\n\r\n");
  set_setting(setting_button_speed_on_busy, s("true"), false);
  EXPECT_EQ(button("extension", "", ext[2]),
            "k=7\r\nc=on\r\nx=ext\r\nn=202\r\na=invite\r\n\r\n");
  EXPECT_EQ(button("extension", "", ext[4]), "k=7\r\nx=ext\r\n\r\n");
  set_setting(setting_button_speed_on_idle, s("true"), false);
  EXPECT_EQ(button("extension", "", ext[4]),
            "k=7\r\nx=ext\r\nn=204\r\na=invite\r\n\r\n");
  // Parked for 204 by 201: the connect code of the parked call, 201 calling.
  int parked =
      add_call("p1", a201, "<sip:204@pbx.example>", c_park, 0, "", "", ext[4]);
  EXPECT_EQ(button("extension", "", ext[4]),
            "k=7\r\nc=park\r\nx=ext\r\ni=201\r\nb=in\r\nn=*8" +
                std::to_string(parked) + "\r\na=invite\r\n\r\n");
  // Outgoing from 201's own view.
  calls.delete_row(parked);
  calls.set(active, col_state, c_holding, false, false);
  EXPECT_EQ(button("extension", "", ext[1]),
            "k=7\r\nc=on\r\nx=ext\r\nn=201\r\na=invite\r\n\r\n");
}

TEST_F(ButtonTexts, LongFormStatusAndForwarding) {
  set_ext(ext[2], col_first_name, "Bob");
  set_ext(ext[2], col_display_name, "Bell");
  set_ext(ext[2], col_dnd, "true");
  set_ext(ext[2], col_agent_login, "false");
  set_ext(ext[2], col_vm_indicator, "2/3 (1/0)");
  set_ext(ext[2], col_cfa, "555");
  set_ext(ext[2], col_cfb, "666");
  EXPECT_EQ(button("long", "", ext[2]),
            "k=7\r\nx=ext\r\nl=202\r\nm=2/3\r\ns=dnd logoff offline\r\n"
            "f=always 555\r\nd=Bob Bell\r\n\r\n");
  add_registration(ext[2], "");
  set_ext(ext[2], col_cfa, "");
  set_ext(ext[2], col_dnd, "false");
  EXPECT_EQ(button("long", "", ext[2]),
            "k=7\r\nx=ext\r\nl=202\r\nm=2/3\r\ns=logoff\r\nf=busy 666\r\n"
            "d=Bob Bell\r\n\r\n");
}

TEST_F(ButtonTexts, MailboxParkFlagAndQueue) {
  set_domain(col_mb_prefix, "*97");
  set_ext(ext[3], col_vm_indicator, "0/3 (0/0)");
  set_ext(ext[3], col_first_name, "Cy");
  EXPECT_EQ(button("mwi", "", ext[3]),
            "k=7\r\nc=off\r\nx=mwi\r\nn=*97203\r\na=invite\r\nl=0/3 (0/0)\r\n"
            "d=Cy\r\n\r\n");
  set_ext(ext[3], col_vm_indicator, "2/3 (1/0)");
  EXPECT_NE(button("mwi", "", ext[3]).find("c=on\r\n"), std::string::npos);
  EXPECT_EQ(button("mwi", "", 0), "k=7\r\nc=off\r\nx=mwi\r\na=invite\r\n\r\n");

  EXPECT_EQ(button("park", "", orbit), "k=7\r\nl=700\r\n\r\n");
  set_domain(col_code_park, "*85");
  EXPECT_EQ(button("park", "", orbit),
            "k=7\r\nn=*85700\r\na=invite\r\nl=700\r\n\r\n");
  int parked = add_call("p1", a201, a202, c_park, 0, "", "", orbit);
  EXPECT_EQ(button("park", "", orbit), "k=7\r\nc=park\r\nn=*8" +
                                           std::to_string(parked) +
                                           "\r\na=invite\r\nl=700\r\n\r\n");

  EXPECT_EQ(button("flag", "", flag),
            "k=7\r\nn=500\r\na=invite\r\nl=Night\r\n\r\n");
  provisioning_calls.service_flag_state = [](int) { return str::t; };
  EXPECT_EQ(button("flag", "", flag),
            "k=7\r\nc=on\r\nn=500\r\na=invite\r\nl=Night\r\n\r\n");

  // One waiting and one connected queue call: the waiting caller, parked.
  int connected =
      add_call("q1", a201, "<sip:300@x>", c_connected, 0, "", "acd", queue);
  calls.set(connected, col_ivr_state, c_connected, false, false);
  int waiting =
      add_call("q2", a203, "<sip:300@x>", c_connected, 0, "", "acd", queue);
  calls.set(waiting, col_ivr_state, s("waiting"), false, false);
  EXPECT_EQ(button("queue", "", queue),
            "k=7\r\nc=park\r\nx=queue\r\ni=203\r\nb=in\r\nl=300\r\n\r\n");
  calls.set(waiting, col_ivr_state, s("ringing"), false, false);
  EXPECT_EQ(button("queue", "", queue),
            "k=7\r\nc=pickup\r\nx=queue\r\ni=203\r\nb=in\r\nn=*8" +
                std::to_string(waiting) + "\r\na=invite\r\nl=300\r\n\r\n");
}

TEST_F(ButtonTexts, HuntGroupStates) {
  int first =
      add_call("h1", a201, "<sip:400@x>", c_connected, 0, "", "hunt", hunt);
  calls.set(first, col_ivr_state, c_connected, false, false);
  EXPECT_EQ(button("extension", "", hunt),
            "k=7\r\nc=on\r\nx=group\r\ni=201\r\nb=in\r\nl=400\r\n\r\n");
  calls.set(first, col_state, c_onhold, false, false);
  EXPECT_EQ(button("extension", "", hunt),
            "k=7\r\nc=hold\r\nx=group\r\ni=201\r\nb=in\r\nn=*8" +
                std::to_string(first) + "\r\na=invite\r\nl=400\r\n\r\n");
  int ringing =
      add_call("h2", a203, "<sip:400@x>", c_alerting, 0, "", "hunt", hunt);
  EXPECT_EQ(button("extension", "", hunt),
            "k=7\r\nc=pickup\r\nx=group\r\ni=203\r\nb=in\r\nn=*8" +
                std::to_string(ringing) + "\r\na=invite\r\nl=400\r\n\r\n");
}

TEST_F(ButtonTexts, DomainWithoutConnectCodeShowsTheLampOnly) {
  set_domain(col_code_connect, "");
  add_call("r1", a201, a202, c_alerting, ext[1]);
  add_call("r1-b", a201, a202, c_alerting, ext[2], "r1");
  EXPECT_EQ(button("extension", "", ext[2]),
            "k=7\r\nc=pickup\r\nx=ext\r\ni=201\r\nb=in\r\n\r\n");
  EXPECT_EQ(count_log("No code for connect available"), 1);
}

TEST_F(ButtonTexts, SharedLineStates) {
  set_domain(col_code_seize, "*50");
  set_domain(col_code_unseize, "*51");
  set_setting(setting_seize_timeout, s("60"), false);
  EXPECT_EQ(button("shared", "L1", line_account),
            "k=7\r\nn=*50L1\r\na=seize\r\n\r\n");
  colines.set(line, col_user, str(ext[1], 1), false, false);
  colines.set(line, col_ts, rtimestamp::now().to_hex(), false, false);
  EXPECT_EQ(button("shared", "L1", line_account),
            "k=7\r\nc=on\r\nn=*51L1\r\na=release\r\n\r\n");
  // Exactly at the timeout the seizure stays; one second later it goes.
  rtimestamp now = rtimestamp::now();
  colines.set(line, col_ts,
              rtimestamp(now.value - int64_t(60) * 1000000000).to_hex(), false,
              false);
  EXPECT_NE(button("shared", "L1", line_account).find("a=release"),
            std::string::npos);
  colines.set(line, col_ts,
              rtimestamp(now.value - int64_t(61) * 1000000000).to_hex(), false,
              false);
  EXPECT_EQ(button("shared", "L1", line_account),
            "k=7\r\nn=*50L1\r\na=seize\r\n\r\n");
  EXPECT_TRUE(colines.get(line, col_user).empty());
  // A busy line: the call's state, the line's name as label.
  int c = add_call("t1", a201, "<sip:5551234@trunk>", c_connected, 0, "",
                   "extcall");
  colines.set(line, col_call, str(c, 1), false, false);
  EXPECT_EQ(button("shared", "L1", line_account),
            "k=7\r\nc=on\r\nl=L1\r\n\r\n");
  // Not a CO line: nothing.
  EXPECT_EQ(button("shared", "201", ext[1]), "k=7\r\n\r\n");
}

}  // namespace
