#include "foundation/message_text.h"

#include <gtest/gtest.h>

#include "peer_process.h"

namespace {

// A fixture message with every LF turned into CR LF.
std::string sip_fixture(const std::string& name) {
  std::ifstream in(std::string(DERAVUD_SOURCE_DIR) +
                       "/tests/foundation/fixtures/sip/" + name,
                   std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string out;
  for (char c : ss.str()) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(MessageText, BlankPrefix) {
  EXPECT_EQ(blank_prefix_length(str()), 0);
  EXPECT_EQ(blank_prefix_length(str("abc")), 0);
  EXPECT_EQ(blank_prefix_length(to_str(std::string("\0\t\r\n x", 6))), 5);
  EXPECT_EQ(blank_prefix_length(str("\r\n\r\n")), 4);
}

TEST(MessageText, HeaderEnd) {
  const std::pair<std::string, int> cases[] = {
      {"A\r\n\r\nB", 5},
      {"A\n\nB", 3},
      {"A\r\nB", 0},
      {"A\r\rB", 3},
      {"A\r\n\nB", 4},           // CRLF then LF: the LF LF pair wins
      {"\r\n\r\nA\r\n\r\n", 9},  // leading blank lines are not the empty line
      {std::string("\0\0A\n\nB", 7),
       5},  // NUL counts as blank; offset from the start
      {"", 0},
      {"\r\n", 0},
      {"AB", 0},
  };
  for (const auto& [text, end] : cases)
    EXPECT_EQ(message_header_end(to_str(text)), end) << text;
}

TEST(MessageText, HeadersAndBody) {
  str text("\r\n INVITE x\r\nA: 1\r\n\r\nbody\r\nmore");
  EXPECT_EQ(to_std(message_headers(text)), "INVITE x\r\nA: 1\r\n\r\n");
  EXPECT_EQ(to_std(message_body(text)), "body\r\nmore");
  str incomplete("INVITE x\r\nA: 1\r\n");
  EXPECT_TRUE(message_headers(incomplete).empty());
  EXPECT_TRUE(message_body(incomplete).empty());
  EXPECT_EQ(to_std(message_body(str("A: 1\n\n"))), "");
}

TEST(MessageLength, StreamCases) {
  const std::string two =
      "OPTIONS a SIP/2.0\r\nContent-Length: 3\r\n\r\nabcBYE b SIP/2.0\r\n\r\n";
  const struct {
    std::string buffer;
    int stream;
    bool complete;
    std::string message;
  } cases[] = {
      {two, 1, true, "OPTIONS a SIP/2.0\r\nContent-Length: 3\r\n\r\nabc"},
      {"A\r\nContent-Length: 4\r\n\r\nabc", 1, false, ""},  // one byte short
      {"A\r\ncontent-length:2\r\n\r\nxyz", 1, true,
       "A\r\ncontent-length:2\r\n\r\nxy"},
      {"A\r\nl: 2\r\n\r\nxyz", 1, true, "A\r\nl: 2\r\n\r\nxy"},
      {"A\r\nL :1\r\n\r\nxyz", 1, true, "A\r\nL :1\r\n\r\nx"},
      {"A\r\nContent-Length:\r\n 3\r\n\r\nxyzw", 1, true,
       "A\r\nContent-Length:\r\n 3\r\n\r\nxyz"},  // folded
      {"A\r\nLength: 2\r\n\r\nxyz", 1, true,
       "A\r\nLength: 2\r\n\r\n"},  // no prefix match
      {"A\r\nX: 1\r\n\r\nxyz", 1, true,
       "A\r\nX: 1\r\n\r\n"},  // no length: ends at the empty line
      {"A\r\nX: 1\r\n\r\nxyz", 0, true,
       "A\r\nX: 1\r\n\r\nxyz"},  // datagram: runs to the end
      {"A\r\nContent-Length:\r\n\r\nxyz", 1, true,
       "A\r\nContent-Length:\r\n\r\n"},
      {"A\r\nContent-Length:\r\n\r\nxyz", 0, true,
       "A\r\nContent-Length:\r\n\r\nxyz"},
      {"\r\n\r\n\r\nA\r\nContent-Length: 1\r\n\r\nz", 1, true,
       "A\r\nContent-Length: 1\r\n\r\nz"},
      {"\r\n\r\n", 1, false, ""},                    // keep-alive only
      {"A\r\nContent-Length: 1\r\n", 1, false, ""},  // header block incomplete
      {"A\r\nContent-Length: 0\r\n\r\n", 0, true,
       "A\r\nContent-Length: 0\r\n\r\n"},
      // A length in the body does not count.
      {"A\r\n\r\nContent-Length: 5\r\n", 1, true, "A\r\n\r\n"},
      // A negative length leaves the header block whole.
      {"A\r\nContent-Length: -3\r\n\r\nxyz", 1, true,
       "A\r\nContent-Length: -3\r\n\r\n"},
      {"A\nContent-Length: 1\n\nzz", 1, true, "A\nContent-Length: 1\n\nz"},
  };
  for (const auto& c : cases) {
    str r = message_length(to_str(c.buffer), c.stream);
    if (c.complete) {
      EXPECT_EQ(to_std(r), c.message) << c.buffer;
    } else {
      EXPECT_TRUE(r.empty()) << c.buffer;
    }
  }
}

// The consumed count lets a reader walk a buffer of several messages.
TEST(MessageLength, WalkBufferOfMessages) {
  std::string buffer = "\r\n\r\n" + sip_fixture("dblreq.sip") + "\r\n" +
                       sip_fixture("wsinv.sip") + "\r\n\r\n";
  str rest = to_str(buffer);
  std::vector<std::string> starts;
  for (;;) {
    str m = message_length(rest, 1);
    if (m.empty()) break;
    starts.push_back(to_std(m).substr(0, to_std(m).find(' ')));
    rest = rest.substr(blank_prefix_length(rest) + m.length());
  }
  EXPECT_EQ(starts, (std::vector<std::string>{"REGISTER", "INVITE", "INVITE"}));
  EXPECT_EQ(to_std(rest), "\r\n\r\n");
}

TEST(MessageLength, TortureMessages) {
  const std::string sdp_end = "a=rtpmap:31 LPC\r\n";
  for (const char* name : {"wsinv.sip", "wsinv_compact.sip"}) {
    std::string msg = sip_fixture(name);
    str r = message_length(to_str(msg), 1);
    EXPECT_EQ(to_std(r), msg) << name;
    EXPECT_EQ(to_std(message_body(r)).size(), 150u) << name;
    // One byte missing: incomplete.
    EXPECT_TRUE(
        message_length(to_str(msg.substr(0, msg.size() - 1)), 1).empty())
        << name;
    // Datagram read with trailing junk: the length still cuts it.
    EXPECT_EQ(to_std(message_length(to_str(msg + "junk"), 0)), msg) << name;
  }

  // Content-Length larger than the message: never complete.
  std::string clerr = sip_fixture("clerr.sip");
  EXPECT_TRUE(message_length(to_str(clerr), 1).empty());
  EXPECT_TRUE(message_length(to_str(clerr), 0).empty());

  // Two requests in one datagram: the first one only.
  std::string dbl = sip_fixture("dblreq.sip");
  std::string first = to_std(message_length(to_str(dbl), 0));
  EXPECT_EQ(first.substr(0, 9), "REGISTER ");
  EXPECT_EQ(first.size(), dbl.find("INVITE"));
  std::string second =
      to_std(message_length(to_str(dbl.substr(first.size())), 0));
  EXPECT_EQ(second.size() + first.size(), dbl.size());
  EXPECT_EQ(second.substr(second.size() - sdp_end.size()), sdp_end);

  // Negative Content-Length: the header block alone.
  std::string ncl = sip_fixture("ncl.sip");
  EXPECT_EQ(to_std(message_length(to_str(ncl), 1)),
            ncl.substr(0, ncl.find("\r\n\r\n") + 4));
}

}  // namespace

namespace {

std::string torture_message(const std::string& name) {
  std::ifstream in(std::string(DERAVUD_SOURCE_DIR) +
                       "/tests/fixtures/rfc4475/" + name + ".sip",
                   std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every valid torture message arriving on a stream: each proper prefix is
// incomplete, the whole message is one message, and a following message is
// left for the next call.
TEST(MessageLength, ValidTortureMessagesOnAStream) {
  const char* valid[] = {"wsinv",      "intmeth", "esc01",    "escnull",
                         "esc02",      "lwsdisp", "longreq",  "semiuri",
                         "transports", "mpart01", "unreason", "noreason"};
  const std::string next = "OPTIONS sip:x@example.com SIP/2.0\r\nl: 0\r\n\r\n";
  for (const char* name : valid) {
    std::string msg = torture_message(name);
    ASSERT_GT(msg.size(), 100u) << name;
    EXPECT_EQ(to_std(message_length(to_str(msg), 1)), msg) << name;
    EXPECT_EQ(to_std(message_length(to_str("\r\n\r\n" + msg + next), 1)), msg)
        << name;
    for (size_t k = 1; k < msg.size(); k++)
      ASSERT_TRUE(message_length(to_str(msg.substr(0, k)), 1).empty())
          << name << " complete after " << k;
  }
  EXPECT_TRUE(message_length(to_str(torture_message("clerr")), 1).empty());
}

}  // namespace
