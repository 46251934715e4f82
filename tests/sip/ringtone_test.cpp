#include "sip/ringtone.h"

#include <gtest/gtest.h>

#include <mutex>

#include "fixture.h"
#include "foundation/log.h"
#include "sip/sip_packet.h"

namespace {

class ringtone_test : public ::testing::Test {
 protected:
  void SetUp() override {
    log_reset_state();
    log_up = true;
    set_log_category(log_sip, true);
  }
  void TearDown() override { log_reset_state(); }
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

TEST_F(ringtone_test, ringtone_header_from_the_first_matching_entry) {
  set_log_level(3);
  ringtone_table tones;
  tones[str("vip")] = {{str("^ACME"), str("call-info"),
                        str("<http://x/vip.wav>;answer-after=0")},
                       {str(""), str("alert-info"), str("<http://x/ring2>")}};
  sip_packet m = message("INVITE", "100");
  m.set_ringtone(tones, str("vip"), str("ACME Phone 1.0"));
  m.set_ringtone(tones, str("vip"), str("Other 2.0"));
  ASSERT_EQ(m.headers.size(), 2u);
  EXPECT_EQ(text_of(m.headers[0].name), "Call-Info");
  EXPECT_EQ(text_of(m.headers[0].value), "<http://x/vip.wav>;answer-after=0");
  EXPECT_EQ(text_of(m.headers[1].name), "Alert-Info");
  m.set_ringtone(tones, str("none"), str("ACME"));
  EXPECT_EQ(m.headers.size(), 2u);
  ASSERT_EQ(entries(), 1);
  {
    std::lock_guard<mutex> g(log_mutex);
    EXPECT_EQ(text_of(log_entries.back().text), "Could not find ringtone none");
    EXPECT_EQ(log_entries.back().level, 3);
  }
}

TEST_F(ringtone_test, uris_fill_their_names_and_other_names_drop) {
  ringtone_table tones;
  tones[str("x")] = {
      {str(""), str("alert-info"), str("<{FROM-uri}>;to={to-uri};{other}{")}};
  sip_packet m = message("INVITE", "100");
  m.set_ringtone(tones, str("x"), str("Phone"));
  ASSERT_EQ(m.headers.size(), 1u);
  EXPECT_EQ(text_of(m.headers[0].value), "<sip:100@pbx>;to=sip:200@pbx;{");
}

}  // namespace
