#include "transport/sip_trace.h"

#include <gtest/gtest.h>

#include "../sip/fixture.h"
#include "config/settings.h"
#include "foundation/log.h"

namespace {

class sip_trace_test : public ::testing::Test {
 protected:
  void SetUp() override {
    log_reset_state();
    log_up = true;
    set_log_level(7);
    set_log_category(log_sip, true);
    for (int k = 4; k <= 8; ++k) set_setting_raw(k, str::null);
    set_setting_raw(9, str("7"));
  }
  void TearDown() override {
    log_reset_state();
    for (int k = 4; k <= 8; ++k) set_setting_raw(k, str::null);
  }
  static sip_packet message(const char* method, const char* from_user) {
    std::string t =
        std::string(method) +
        " sip:300@pbx SIP/2.0\r\nVia: SIP/2.0/UDP h\r\nFrom: <sip:" +
        from_user +
        "@pbx>;tag=1\r\nTo: <sip:200@pbx>\r\nCall-ID: c\r\nCSeq: 1 " + method +
        "\r\n\r\n";
    sip_packet m;
    EXPECT_EQ(m.parse(str(t.data(), int(t.size()))), sip_parse_ok);
    return m;
  }
  static int entries() { return log_entry_count(); }
};

TEST_F(sip_trace_test, switches_per_method) {
  struct {
    const char* method;
    int setting;
  } cases[] = {{"REGISTER", 4}, {"SUBSCRIBE", 5}, {"NOTIFY", 5},
               {"PUBLISH", 5},  {"OPTIONS", 6},   {"INVITE", 7},
               {"BYE", 7},      {"MESSAGE", 7}};
  for (const auto& c : cases) {
    sip_packet m = message(c.method, "100");
    for (int k = 4; k <= 7; ++k) set_setting_raw(k, str("false"));
    EXPECT_FALSE(sip_trace_wanted(m)) << c.method;
    set_setting_raw(c.setting, str("true"));
    EXPECT_TRUE(sip_trace_wanted(m)) << c.method;
  }
  // A response counts as the method of its CSeq.
  sip_packet req = message("REGISTER", "100");
  sip_packet ok(200, str("Ok"), req);
  for (int k = 4; k <= 7; ++k) set_setting_raw(k, str("false"));
  set_setting_raw(4, str("true"));
  EXPECT_TRUE(sip_trace_wanted(ok));
}

TEST_F(sip_trace_test, watch_list_matches_users) {
  set_setting_raw(8, str("4*, 555"));
  EXPECT_TRUE(sip_trace_wanted(message("INVITE", "42")));
  EXPECT_TRUE(sip_trace_wanted(message("INVITE", "555")));
  EXPECT_FALSE(sip_trace_wanted(message("INVITE", "100")));
  set_setting_raw(8, str("30?"));  // the Request-URI user is 300
  EXPECT_TRUE(sip_trace_wanted(message("OPTIONS", "100")));
}

TEST_F(sip_trace_test, entry_at_the_trace_level_with_the_message) {
  set_setting_raw(7, str("true"));
  sip_packet m = message("INVITE", "100");
  ip_port peer;
  peer.address = str("\xc0\x00\x02\x01", 4);
  peer.port = 5060;
  sip_trace(m, str("INVITE text"), true, 1, peer);
  ASSERT_EQ(entries(), 1);
  {
    std::lock_guard<mutex> g(log_mutex);
    EXPECT_EQ(text_of(log_entries.back().text), "Send to udp:192.0.2.1:5060");
    EXPECT_EQ(text_of(log_entries.back().extra), "INVITE text");
    EXPECT_EQ(log_entries.back().level, 7);
  }
  sip_trace(m, str("again"), false, 2, peer);
  ASSERT_EQ(entries(), 2);
  {
    std::lock_guard<mutex> g(log_mutex);
    EXPECT_EQ(text_of(log_entries.back().text),
              "Received from tcp:192.0.2.1:5060");
  }
  // Above the global level nothing is written.
  set_setting_raw(9, str("8"));
  sip_trace(m, str("third"), true, 1, peer);
  EXPECT_EQ(entries(), 2);
  // Switched off: nothing either.
  set_setting_raw(9, str("7"));
  set_setting_raw(7, str("false"));
  sip_trace(m, str("fourth"), true, 1, peer);
  EXPECT_EQ(entries(), 2);
}

TEST_F(sip_trace_test, address_replacement_list) {
  set_setting_raw(64, str("10.0.0.1/203.0.113.5  10.0.0.2/pbx.example.com"));
  EXPECT_EQ(text_of(sip_ip_address_text(str("10.0.0.1"))), "203.0.113.5");
  EXPECT_EQ(text_of(sip_ip_address_text(str("10.0.0.2"))), "pbx.example.com");
  EXPECT_EQ(text_of(sip_ip_address_text(str("10.0.0.3"))), "10.0.0.3");
  // Read once: a later change is not seen.
  set_setting_raw(64, str("10.0.0.3/x"));
  EXPECT_EQ(text_of(sip_ip_address_text(str("10.0.0.3"))), "10.0.0.3");
  set_setting_raw(64, str::null);
}

}  // namespace
