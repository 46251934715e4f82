#include "transport/receive_path.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "sip_message_fixture.h"
#include "transport/access_list.h"

namespace {

class receive_path : public hooks_fixture {
 protected:
  void TearDown() override {
    access_list::clear();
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
