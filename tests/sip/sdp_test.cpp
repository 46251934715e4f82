#include "sip/sdp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "../support/text.h"
#include "fixture.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t b = 0;
  while (b < text.size()) {
    size_t e = text.find("\r\n", b);
    if (e == std::string::npos) e = text.size();
    out.push_back(text.substr(b, e - b));
    b = e + 2;
  }
  return out;
}

std::string replace_all(std::string t, const std::string& from,
                        const std::string& to) {
  for (size_t p = t.find(from); p != std::string::npos;
       p = t.find(from, p + to.size()))
    t.replace(p, from.size(), to);
  return t;
}

TEST(sdp, local_offer_prints_back_byte_exact) {
  str text = fixture("sdp/offer.sdp");
  sdp d;
  ASSERT_TRUE(d.parse(text));
  EXPECT_EQ(s(d.to_string(false)), s(text));
  EXPECT_EQ(s(d.to_string(true)), s(text));
  ASSERT_EQ(d.media.size(), 1u);
  EXPECT_EQ(d.media[0].payloads.size(), 7u);
  EXPECT_EQ(s(d.media[0].port), "50000");
  EXPECT_EQ(s(d.audio_direction()), "sendrecv");
}

TEST(sdp, crypto_lines_follow_the_flag) {
  str text = fixture("sdp/offer_srtp.sdp");
  sdp d;
  ASSERT_TRUE(d.parse(text));
  EXPECT_EQ(s(d.to_string(true)), s(text));
  std::string without = s(d.to_string(false));
  EXPECT_EQ(without.find("a=crypto"), std::string::npos);
  EXPECT_EQ(without,
            replace_all(s(text),
                        "a=crypto:1 AES_CM_128_HMAC_SHA1_80 "
                        "inline:WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz\r\n",
                        ""));
  std::vector<str> values = d.media[0].attribute_values(str("crypto"));
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(s(values[0]),
            "1 AES_CM_128_HMAC_SHA1_80 "
            "inline:WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz");
  EXPECT_EQ(d.media[0].attribute_values(str("rtpmap")).size(), 2u);
}

TEST(sdp, published_examples_keep_every_line) {
  for (const char* name : {"sdp/rfc4566.sdp", "sdp/rfc4317_offer.sdp",
                           "sdp/rfc4317_answer.sdp", "sdp/rfc4317_hold.sdp"}) {
    str text = fixture(name);
    sdp d;
    ASSERT_TRUE(d.parse(text)) << name;
    std::vector<std::string> out =
        lines_of(replace_all(s(d.to_string(true)), "{x-pre-ipv}", "IP4"));
    for (const std::string& line : lines_of(s(text)))
      EXPECT_NE(std::find(out.begin(), out.end(), line), out.end())
          << name << ": " << line;
    EXPECT_EQ(lines_of(s(text)).size(), out.size()) << name;
  }
}

TEST(sdp, directions) {
  sdp d;
  ASSERT_TRUE(d.parse(fixture("sdp/rfc4317_hold.sdp")));
  EXPECT_EQ(s(d.audio_direction()), "sendonly");
  ASSERT_TRUE(d.parse(fixture("sdp/rfc4317_answer.sdp")));
  EXPECT_EQ(s(d.audio_direction()), "sendrecv");
  // A session-level direction applies to media without one of their own.
  ASSERT_TRUE(d.parse(fixture("sdp/rfc4566.sdp")));
  EXPECT_EQ(s(d.audio_direction()), "recvonly");
}

TEST(sdp, set_audio_direction_changes_audio_lines_only) {
  sdp d;
  ASSERT_TRUE(d.parse(str(
      "v=0\r\no=- 1 1 IN IP4 1.2.3.4\r\ns=-\r\nc=IN IP4 1.2.3.4\r\nt=0 0\r\n"
      "m=audio 1000 RTP/AVP 0\r\na=sendrecv\r\n"
      "m=video 1002 RTP/AVP 31\r\na=sendrecv\r\n"
      "m=audio 1004 RTP/AVP 8\r\n")));
  d.set_audio_direction(str("inactive"));
  EXPECT_EQ(s(d.media[0].direction), "a=inactive");
  EXPECT_EQ(s(d.media[1].direction), "a=sendrecv");
  EXPECT_EQ(s(d.media[2].direction), "a=inactive");
  EXPECT_EQ(s(d.audio_direction()), "inactive");
  std::string out = s(d.to_string(false));
  // The relayed text carries the new direction line of the first audio
  // stream and keeps the video one.
  EXPECT_NE(out.find("m=audio 1000 RTP/AVP 0\r\na=inactive\r\n"),
            std::string::npos);
  EXPECT_NE(out.find("m=video 1002 RTP/AVP 31\r\na=sendrecv\r\n"),
            std::string::npos);
}

TEST(sdp, empty_payload_list_prints_zero) {
  sdp d;
  d.clear();
  m_line m;
  m.media = m_line::m_audio;
  m.port = "4000";
  m.profile = m_line::m_rtp_avp;
  d.media.push_back(m);
  EXPECT_TRUE(d.is_empty());
  std::string out = s(d.to_string(false));
  EXPECT_NE(out.find("\r\nm=audio 4000 RTP/AVP 0\r\n"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("o=- " + s(d.origin_id) + " " + s(d.origin_id) +
                     " IN {x-pre-ipv} \r\n"),
            5u);
  EXPECT_NE(out.find("\r\ns=-\r\nt=0 0\r\n"), std::string::npos);
}

TEST(sdp, clear_gives_fresh_ids) {
  sdp a, b;
  a.clear();
  b.clear();
  EXPECT_FALSE(a.origin_id.empty());
  EXPECT_EQ(s(a.origin_id), s(a.origin_version));
  EXPECT_TRUE(a.media.empty() && a.attributes.empty() &&
              a.connection_address.empty());
  EXPECT_EQ(s(a.origin_user), "-");
  EXPECT_EQ(s(a.time), "0 0");
}

TEST(sdp, connection_address_and_media_c_lines) {
  sdp d;
  ASSERT_TRUE(d.parse(fixture("sdp/rfc4317_hold.sdp")));
  ASSERT_EQ(d.media.size(), 2u);
  std::vector<str> lines = d.media[0].attributes;
  EXPECT_EQ(s(lines[0]), "c=IN IP4 192.0.2.77");
  str ip = sdp_connection_ip(lines);
  ASSERT_EQ(ip.length(), 4);
  EXPECT_EQ(ip[0], 192);
  EXPECT_EQ(ip[3], 77);
  lines.push_back(str("c=IN IP6 2001:db8::1"));
  EXPECT_EQ(sdp_connection_ip(lines).length(), 16);
  EXPECT_TRUE(sdp_connection_ip(d.media[1].attributes).empty());
  d.set_connection_address(str("{x-pre-adrs}"));
  EXPECT_EQ(s(d.origin_address), "{x-pre-adrs}");
  EXPECT_EQ(s(d.connection_address), "{x-pre-adrs}");
  EXPECT_EQ(s(d.media[0].attributes[0]), "c=IN {x-pre-ipv} {x-pre-adrs}");
  EXPECT_EQ(s(d.media[0].attributes[1]), "b=AS:64");
}

TEST(sdp, rejects_what_is_not_sdp) {
  sdp d;
  for (const char* t : {"", "hello world", "v=0\r\nthis is not a line\r\n",
                        "o=- 1 1 IN IP4 h\r\n", "v=0\r\nm=audio\r\n"}) {
    EXPECT_FALSE(d.parse(str(t))) << t;
    EXPECT_TRUE(d.media.empty());
  }
  // LF line ends and trailing blanks are read.
  ASSERT_TRUE(
      d.parse(str("v=0\no=- 1 2 IN IP4 9.9.9.9 \nm=audio 5 RTP/AVP 8\n")));
  EXPECT_EQ(s(d.origin_address), "9.9.9.9");
  EXPECT_EQ(s(d.media[0].payloads[0]), "8");
}

// Bytes a parsed description holds beyond the body it slices.
size_t held_bytes(const sdp& d) {
  size_t n = sizeof(sdp) + d.attributes.capacity() * sizeof(str) +
             d.media.capacity() * sizeof(m_line);
  for (const m_line& m : d.media)
    n += (m.payloads.capacity() + m.attributes.capacity()) * sizeof(str);
  return n;
}

TEST(sdp, media_bound_and_memory_per_byte) {
  const size_t fixed = 8192, per_byte = 16;
  ASSERT_LT(sizeof(sdp) + sdp_max_media * sizeof(m_line), fixed);
  auto body = [](int media, int payloads, int lines, const char* line) {
    std::string t = "v=0\r\n";
    for (int i = 0; i < lines; i++) t += line;
    for (int m = 0; m < media; m++) {
      t += "m=audio 9 RTP/AVP";
      for (int k = 0; k < payloads; k++) t += " 0";
      t += "\r\n";
      for (int i = 0; i < lines; i++) t += line;
    }
    return t;
  };
  // The costliest shapes per byte near a datagram's size: short payload
  // types, short lines, blank lines, and many media lines of little else.
  struct shape {
    int media, payloads, lines;
    const char* line;
  } shapes[] = {
      {sdp_max_media, 1000, 0, ""}, {sdp_max_media, 0, 600, "a=x\r\n"},
      {1, 0, 20000, "a=\n"},        {1, 0, 15000, "b=\n \t\n"},
      {sdp_max_media, 0, 0, ""},
  };
  for (const shape& c : shapes) {
    std::string t = body(c.media, c.payloads, c.lines, c.line);
    sdp d;
    ASSERT_TRUE(d.parse(str(t.data(), int(t.size()))))
        << c.media << " " << c.payloads << " " << c.lines;
    EXPECT_EQ(d.media.size(), size_t(c.media));
    EXPECT_LE(held_bytes(d), per_byte * t.size() + fixed)
        << t.size() << " body bytes, " << c.payloads << " payloads, " << c.lines
        << " lines of " << c.line;
  }
  // One media line beyond the bound: refused, and nothing is kept.
  std::string over = body(sdp_max_media + 1, 1, 1, "a=x\r\n");
  sdp d;
  EXPECT_FALSE(d.parse(str(over.data(), int(over.size()))));
  EXPECT_TRUE(d.media.empty());
  EXPECT_TRUE(d.attributes.empty());
  // 100,000 media lines are refused as well.
  std::string many = body(100000, 1, 0, "");
  EXPECT_FALSE(d.parse(str(many.data(), int(many.size()))));
}

}  // namespace

namespace {

TEST(sdp, incomplete_lines_are_kept_and_written_stably) {
  sdp d;
  ASSERT_TRUE(
      d.parse(str("v=0\r\no=\r\nc=IN IP4\r\nb=\r\nm=audio 9 RTP/AVP 0\r\n")));
  std::string out = s(d.to_string(false));
  EXPECT_EQ(out,
            "v=0\r\no=- 0 0 IN {x-pre-ipv} \r\ns=\r\nt=0 0\r\nc=IN "
            "IP4\r\nb=\r\nm=audio 9 RTP/AVP 0\r\n");
  sdp again;
  ASSERT_TRUE(again.parse(str(out.data(), int(out.size()))));
  EXPECT_EQ(s(again.to_string(false)), out);
}

}  // namespace
