#include "transport/sip_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net_fixture.h"

namespace {

std::string msg(const std::string& method, const std::string& body = "",
                const char* length_header = "Content-Length") {
  return method + " sip:x SIP/2.0\r\nVia: SIP/2.0/TCP h;branch=z9hG4bK1\r\n" +
         length_header + ": " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Feeds the pieces one by one and collects every message cut after each.
std::vector<std::vector<std::string>> feed(
    sip_stream& s, const std::vector<std::string>& pieces) {
  std::vector<std::vector<std::string>> out;
  for (const std::string& p : pieces) {
    s.append(str(p.data(), int(p.size())));
    std::vector<std::string> cut;
    str m;
    while (s.next_message(m)) cut.push_back(std_of(m));
    out.push_back(cut);
  }
  return out;
}

TEST(sip_stream, cuts_messages_by_content_length) {
  std::string a = msg("OPTIONS"), b = msg("MESSAGE", "hello");
  {
    sip_stream s;
    auto r = feed(s, {a + b});
    EXPECT_EQ(r[0], (std::vector<std::string>{a, b}));
  }
  {
    // One message in three parts: cut after the last one only.
    sip_stream s;
    auto r = feed(s, {b.substr(0, 10), b.substr(10, 50), b.substr(60)});
    EXPECT_TRUE(r[0].empty());
    EXPECT_TRUE(r[1].empty());
    EXPECT_EQ(r[2], (std::vector<std::string>{b}));
  }
  {
    // A body shorter than its length waits; compact "l" counts.
    std::string c = msg("MESSAGE", "12345", "l");
    sip_stream s;
    auto r = feed(s, {c.substr(0, c.size() - 1), c.substr(c.size() - 1)});
    EXPECT_TRUE(r[0].empty());
    EXPECT_EQ(r[1], (std::vector<std::string>{c}));
  }
  {
    // Blank bytes before a message are dropped silently.
    sip_stream s;
    auto r = feed(s, {"\r\n" + a, std::string(" \t\r\n\0", 5) + b});
    EXPECT_EQ(r[0], (std::vector<std::string>{a}));
    EXPECT_EQ(r[1], (std::vector<std::string>{b}));
    EXPECT_EQ(s.take_pings(), 0);
  }
}

TEST(sip_stream, counts_double_crlf_pings) {
  sip_stream s;
  std::string a = msg("OPTIONS");
  auto r = feed(s, {"\r\n\r\n", "\r\n", "\r\n", "\r\n\r\n\r\n\r\n" + a});
  EXPECT_EQ(s.take_pings(), 4);
  EXPECT_EQ(r[3], (std::vector<std::string>{a}));
  EXPECT_EQ(s.take_pings(), 0);
  EXPECT_EQ(s.pending(), 0);
  // A lone CR LF (a pong from the peer) is no ping.
  feed(s, {"\r\n"});
  EXPECT_EQ(s.take_pings(), 0);
  // Other blank runs are no pings either and do not pile up.
  feed(s, {"  \n\n"});
  EXPECT_EQ(s.take_pings(), 0);
  EXPECT_EQ(s.pending(), 0);
}

TEST(sip_stream, input_above_the_limit_is_flagged) {
  sip_stream s;
  // A header block that never ends.
  std::string junk(sip_stream_input_limit, 'x');
  feed(s, {junk});
  EXPECT_FALSE(s.over_limit());
  feed(s, {"y"});
  EXPECT_TRUE(s.over_limit());
  // Complete messages are cut before the limit is checked.
  sip_stream t;
  std::string big = msg("MESSAGE", std::string(40000, 'b'));
  auto r = feed(t, {big + big});
  EXPECT_EQ(r[0].size(), 2u);
  EXPECT_FALSE(t.over_limit());
}

}  // namespace
