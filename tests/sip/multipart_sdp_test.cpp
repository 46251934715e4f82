// An SDP that arrives as one part of a multipart body.
#include <gtest/gtest.h>

#include <string>

#include "../support/text.h"
#include "fixture.h"
#include "sip/sip_packet.h"

namespace {

str invite_with_parts(const std::string& type, const std::string& body) {
  std::string t =
      "INVITE sip:200@pbx.example.com SIP/2.0\r\n"
      "Via: SIP/2.0/UDP 192.0.2.1;branch=z9hG4bKm1\r\n"
      "From: <sip:100@pbx.example.com>;tag=f\r\n"
      "To: <sip:200@pbx.example.com>\r\n"
      "Call-ID: mp1\r\n"
      "CSeq: 1 INVITE\r\n"
      "Content-Type: " +
      type +
      "\r\n"
      "Content-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body;
  return str(t.data(), int(t.size()));
}

const std::string sdp_part =
    "v=0\r\no=- 7 7 IN IP4 192.0.2.1\r\ns=-\r\nc=IN IP4 192.0.2.1\r\nt=0 0\r\n"
    "m=audio 4000 RTP/AVP 0 101\r\na=rtpmap:101 "
    "telephone-event/8000\r\na=sendonly\r\n";

TEST(multipart_sdp, sdp_part_is_read_as_sdp_and_written_back) {
  std::string body = "--b1\r\nContent-Type: application/sdp\r\n\r\n" +
                     sdp_part +
                     "\r\n--b1\r\nContent-Type: "
                     "application/isup;version=itu-t92+\r\n\r\n\x01\x02\r\n\x03"
                     "\r\n--b1--\r\n";
  sip_packet m;
  ASSERT_EQ(m.parse(invite_with_parts("multipart/mixed;boundary=b1", body)),
            sip_parse_ok);
  ASSERT_EQ(m.sdps().size(), 1u);
  EXPECT_EQ(s(m.sdps()[0].audio_direction()), "sendonly");
  EXPECT_EQ(m.sdps()[0].media[0].payloads.size(), 2u);
  ASSERT_EQ(m.bodies().size(), 1u);
  EXPECT_EQ(s(m.bodies()[0].type), "application/isup;version=itu-t92+");
  EXPECT_EQ(s(m.bodies()[0].text), "\x01\x02\r\n\x03");

  // Written out it is multipart again and reads back the same parts.
  str out = m.to_string();
  sip_packet back;
  ASSERT_EQ(back.parse(out), sip_parse_ok) << s(out);
  ASSERT_EQ(back.sdps().size(), 1u) << s(out);
  EXPECT_EQ(s(back.sdps()[0].to_string(false)),
            s(m.sdps()[0].to_string(false)));
  ASSERT_EQ(back.bodies().size(), 1u) << s(out);
  EXPECT_EQ(s(back.bodies()[0].text), "\x01\x02\r\n\x03");
  EXPECT_EQ(s(back.bodies()[0].type), "application/isup;version=itu-t92+");
}

TEST(multipart_sdp, lone_sdp_part_goes_out_as_a_plain_sdp_body) {
  std::string body = "--b2\r\nContent-Type: application/sdp\r\n\r\n" +
                     sdp_part + "\r\n--b2--\r\n";
  sip_packet m;
  ASSERT_EQ(
      m.parse(invite_with_parts("multipart/mixed; boundary=\"b2\"", body)),
      sip_parse_ok);
  ASSERT_EQ(m.sdps().size(), 1u);
  EXPECT_TRUE(m.bodies().empty());
  std::string out = s(m.to_string());
  EXPECT_NE(out.find("\r\nContent-Type: application/sdp\r\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("--b2"), std::string::npos) << out;
}

}  // namespace
