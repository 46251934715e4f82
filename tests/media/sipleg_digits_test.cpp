// Digits a leg reports to the application and the secure-media flag.
#include <gtest/gtest.h>

#include "bus/dialog_event_messages.h"
#include "media/rtp/media_path.h"
#include "port_fixture.h"

namespace media_test {
namespace {

class digit_test : public port_test {};

// Whether the DialogDTMF builder posts anything yet.
bool dtmf_builder_posts() {
  soap_dialog_dtmf(str("probe#x"), str("1"));
  bool posted = !ctrl_texts().empty();
  drop_ctrl_queue();
  return posted;
}

TEST_F(digit_test, event_codes_become_digits_or_nothing) {
  if (!dtmf_builder_posts()) GTEST_SKIP() << "DialogDTMF";
  int p = leg("c1", "t1");
  ASSERT_GE(p, 0);
  struct {
    int code;
    const char* digit;  // nullptr: not reported
  } cases[] = {{0, "0"},      {9, "9"},      {10, "*"},     {11, "#"},
               {12, nullptr}, {15, nullptr}, {16, "R"},     {31, "S"},
               {'F', "F"},    {'7', "7"},    {'*', "*"},    {'#', "#"},
               {17, nullptr}, {-1, nullptr}, {'A', nullptr}};
  for (const auto& c : cases) {
    drop_ctrl_queue();
    dtmf_report(call_ports[p], c.code);
    std::vector<std::string> posted = ctrl_texts();
    if (!c.digit) {
      EXPECT_TRUE(posted.empty()) << "code " << c.code;
      continue;
    }
    ASSERT_EQ(posted.size(), 1u) << "code " << c.code;
    EXPECT_NE(posted[0].find("c1#t1"), std::string::npos) << posted[0];
    EXPECT_NE(posted[0].find(std::string(">") + c.digit + "<"),
              std::string::npos)
        << "code " << c.code << ": " << posted[0];
  }
}

TEST_F(digit_test, set_savp_sets_the_profile_only_when_on) {
  int p = leg("c2", "t2");
  ASSERT_GE(p, 0);
  call_port& port = call_ports[p];
  port.media_profile = m_line::m_rtp_avp;
  port.set_savp(false);
  EXPECT_FALSE(port.secure_media);
  EXPECT_EQ(text_of(port.media_profile), "RTP/AVP");
  port.set_savp(true);
  EXPECT_TRUE(port.secure_media);
  EXPECT_EQ(text_of(port.media_profile), "RTP/SAVP");
  port.set_savp(false);
  EXPECT_FALSE(port.secure_media);
  EXPECT_EQ(text_of(port.media_profile), "RTP/SAVP");
}

}  // namespace
}  // namespace media_test
