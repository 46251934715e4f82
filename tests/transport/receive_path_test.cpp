#include "transport/receive_path.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "sip_message_fixture.h"
#include "transport/access_list.h"
#include "transport/drop_log.h"

namespace {

class receive_path : public hooks_fixture {
 protected:
  void SetUp() override {
    hooks_fixture::SetUp();
    drop_log_reset();
  }
  void TearDown() override {
    access_list::clear();
    drop_log_reset();
    hooks_fixture::TearDown();
  }
  receive_outcome receive(const std::string& text,
                          ip_port from = endpoint("127.0.0.1", 40001)) {
    return sip_receive_message(str(text.data(), int(text.size())), 1, from,
                               "udp:0.0.0.0:5060");
  }
};

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(DERAVUD_SOURCE_DIR) +
                       "/tests/fixtures/rfc4475/" + name + ".sip",
                   std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(receive_path, blank_datagrams_are_ignored_without_a_log_line) {
  set_log_level(8);
  EXPECT_EQ(receive("\r\n\r\n"), receive_ignored);
  EXPECT_EQ(receive(std::string(" \0\t", 3)), receive_ignored);
  EXPECT_TRUE(log_texts().empty());
  EXPECT_TRUE(seen().sent.empty());
  // A short datagram starting with 0x00 takes the SIP path and is dropped.
  EXPECT_EQ(receive(std::string("\0\x01\x02zz", 5)), receive_dropped);
  EXPECT_TRUE(seen().sent.empty());
}

TEST_F(receive_path, options_answer_echoes_via_with_received_and_rport) {
  std::string text = request_text("OPTIONS");
  text.replace(text.find("127.0.0.1:40001"), 15, "192.0.2.1:5099");
  EXPECT_EQ(receive(text), receive_request);
  ASSERT_EQ(only_code(), 200);
  EXPECT_EQ(std_of(seen().sent[0].vias[0]),
            "SIP/2.0/UDP 192.0.2.1:5099;branch=z9hG4bKb1;received=127.0.0.1;"
            "rport=40001");
  EXPECT_EQ(std_of(seen().sent[0].local_socket), "udp:0.0.0.0:5060");
  EXPECT_EQ(sip_receive > 0, true);
}

TEST_F(receive_path, call_id_holding_the_key_separator_is_refused) {
  // "#" joins Call-ID and tag into a call leg's key: an INVITE whose Call-ID
  // holds one never reaches a call port; a BYE of such a Call-ID neither.
  for (const char* method : {"INVITE", "BYE"}) {
    install_fake_hooks();
    received_packets_clear();
    std::string text =
        request_text(method, "", "z9hG4bKh1", "", "victim@test#1a2b3c");
    EXPECT_EQ(receive(text), receive_answered) << method;
    EXPECT_EQ(only_code(), 400) << method;
  }
}

TEST_F(receive_path, repetition_is_answered_with_the_same_response) {
  std::string text = request_text("OPTIONS");
  EXPECT_EQ(receive(text), receive_request);
  EXPECT_EQ(receive(text), receive_repeated);
  ASSERT_EQ(seen().sent.size(), 1u);  // dispatched once
  ASSERT_EQ(seen().resent.size(), 1u);
  EXPECT_EQ(seen().resent[0], std_of(seen().sent[0].to_string()));
  // A repetition before any response is dropped quietly.
  install_fake_hooks();
  dispatch_hooks.send_packet = [](sip_packet&) {};
  std::string invite = request_text("INVITE", "", "z9hG4bKn1", "", "n1");
  EXPECT_EQ(receive(invite), receive_request);
  EXPECT_EQ(receive(invite), receive_repeated);
  EXPECT_TRUE(seen().resent.empty());
}

TEST_F(receive_path, access_list_silences_a_refused_source) {
  access_list::set(ip_from_text("127.0.0.2"), 32, false);
  EXPECT_EQ(receive(request_text("OPTIONS"), endpoint("127.0.0.2", 5060)),
            receive_refused);
  EXPECT_TRUE(seen().sent.empty());
  EXPECT_EQ(log_level_of("Rejecting blacklisted IP address 127.0.0.2"), 8);
  EXPECT_EQ(receive(request_text("OPTIONS")), receive_request);
  EXPECT_EQ(only_code(), 200);
}

TEST_F(receive_path, malformed_responses_are_dropped_never_answered) {
  std::string text = response_text(200, "INVITE");
  text.replace(text.find("CSeq: 1 INVITE"), 14, "CSeq: 1 INVITE\r\nTo: <");
  EXPECT_EQ(receive(text), receive_dropped);
  EXPECT_TRUE(seen().sent.empty());
}

// A dropped datagram that carries what looks like the server's own line:
// on the log it is one escaped, bounded extra, never a line of its own.
TEST_F(receive_path, a_dropped_datagram_cannot_forge_a_log_line) {
  std::string forged =
      "garbage\r\n[0] 20260101000000: Starting up version "
      "9.9.9\r\n" +
      std::string(70000, 'x');
  EXPECT_EQ(receive(forged), receive_dropped);
  log_mutex.lock();
  ASSERT_EQ(log_entries.size(), 1u);
  std::string text = std_of(log_entries[0].text);
  std::string extra = std_of(log_entries[0].extra);
  log_mutex.unlock();
  EXPECT_EQ(
      text.rfind("Dropping unreadable SIP message from 127.0.0.1:40001", 0), 0u)
      << text;
  EXPECT_EQ(extra.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(extra.rfind("garbage\\r\\n[0] 20260101000000: Starting up", 0), 0u);
  EXPECT_LT(extra.size(), 1100u);
  EXPECT_NE(extra.find("... (" + std::to_string(forged.size()) + " bytes)"),
            std::string::npos);
}

// A source that keeps sending garbage gets a bounded number of lines, then
// one line saying that more are left out; another source still gets its own.
TEST_F(receive_path, drop_lines_are_limited_per_source) {
  for (int i = 0; i < drop_log_lines + 20; ++i)
    EXPECT_EQ(receive("garbage " + std::to_string(i)), receive_dropped);
  EXPECT_EQ(receive("garbage", endpoint("127.0.0.2", 40001)), receive_dropped);
  int dropping = 0, announced = 0, other = 0;
  for (const std::string& t : log_texts()) {
    dropping +=
        t.rfind("Dropping unreadable SIP message from 127.0.0.1", 0) == 0;
    announced += t.rfind("Dropping more messages from 127.0.0.1:40001", 0) == 0;
    other += t.rfind("Dropping unreadable SIP message from 127.0.0.2", 0) == 0;
  }
  EXPECT_EQ(dropping, drop_log_lines);
  EXPECT_EQ(announced, 1);
  EXPECT_EQ(other, 1);
}

// The window starts again after drop_log_window_s.
TEST(drop_log, the_window_renews) {
  drop_log_reset();
  rtimestamp t0 = rtimestamp::now();
  str a("\x7f\0\0\1", 4);
  for (int i = 0; i < drop_log_lines; ++i)
    EXPECT_EQ(drop_log_check(a, t0), drop_log_write);
  EXPECT_EQ(drop_log_check(a, t0), drop_log_announce);
  EXPECT_EQ(drop_log_check(a, t0), drop_log_silent);
  rtimestamp later = t0;
  later += rtimestamp::from_s(drop_log_window_s);
  EXPECT_EQ(drop_log_check(a, later), drop_log_write);
  drop_log_reset();
}

struct torture_case {
  const char* name;
  receive_outcome outcome;
  int code;  // of the one answer; 0: none
};

// RFC 4475 section 3.1 and 3.3 messages through the receive path (see the table
// in tests/fixtures/rfc4475/README.md). Valid requests are dispatched, and what
// dispatch answers is its own business (tested elsewhere).
TEST_F(receive_path, torture_messages_get_the_answers_of_the_table) {
  const torture_case cases[] = {
      {"wsinv", receive_request, -1},
      {"intmeth", receive_request, 501},
      {"esc01", receive_request, -1},
      {"escnull", receive_request, -1},
      {"esc02", receive_request, 501},
      {"lwsdisp", receive_request, -1},
      {"longreq", receive_request, -1},
      {"dblreq", receive_request, -1},
      {"semiuri", receive_request, -1},
      {"transports", receive_request, -1},
      {"mpart01", receive_request, -1},
      {"unreason", receive_response, 0},
      {"noreason", receive_response, 0},
      {"badinv01", receive_answered, 400},
      {"clerr", receive_answered, 400},
      {"ncl", receive_answered, 400},
      {"scalar02", receive_answered, 400},
      {"scalarlg", receive_dropped, 0},
      {"quotbal", receive_answered, 400},
      {"ltgtruri", receive_answered, 400},
      {"lwsruri", receive_answered, 400},
      {"lwsstart", receive_request, -1},
      {"trws", receive_request, -1},
      {"escruri", receive_request, -1},
      {"baddate", receive_request, -1},
      {"regbadct", receive_answered, 400},
      {"badaspec", receive_request, -1},
      {"baddn", receive_answered, 400},
      {"badvers", receive_answered, 505},
      {"mismatch01", receive_answered, 400},
      {"mismatch02", receive_answered, 400},
      {"bigcode", receive_dropped, 0},
  };
  int n = 0;
  for (const torture_case& c : cases) {
    install_fake_hooks();
    received_packets_clear();
    std::string text = fixture(c.name);
    ASSERT_FALSE(text.empty()) << c.name;
    EXPECT_EQ(receive(text), c.outcome) << c.name;
    if (std::string(c.name) == "bext01") {
      ASSERT_FALSE(seen().sent.empty());
      EXPECT_EQ(std_of(seen().sent[0].get_header("Unsupported")),
                "nothingSupportsThis, nothingSupportsThisEither");
    }
    if (c.code == 0) {
      EXPECT_TRUE(seen().sent.empty()) << c.name;
    } else if (c.code > 0) {
      EXPECT_EQ(only_code(), c.code) << c.name;
    }
    // The next OPTIONS is still answered.
    EXPECT_EQ(receive(request_text("OPTIONS", "",
                                   "z9hG4bKnext" + std::to_string(++n))),
              receive_request)
        << c.name;
    EXPECT_EQ(seen().sent.back().code, 200) << c.name;
  }
}

}  // namespace
