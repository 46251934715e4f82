#include "transport/received_packets.h"

#include <gtest/gtest.h>

#include "sip_message_fixture.h"

namespace {

class repetition : public ::testing::Test {
 protected:
  void SetUp() override { received_packets_clear(); }
  void TearDown() override { received_packets_clear(); }
  rtimestamp at(int ms) {
    return rtimestamp(start.value + int64_t(ms) * 1000000);
  }
  rtimestamp start = rtimestamp::from_s(1000);
};

TEST_F(repetition, same_transaction_is_a_repetition_until_32_s) {
  sip_packet m = parsed(request_text("OPTIONS"));
  EXPECT_EQ(received_packets_check(m, at(0)), nullptr);
  EXPECT_NE(received_packets_check(m, at(900)), nullptr);
  EXPECT_NE(received_packets_check(m, at(31999)), nullptr);
  // Remembered from its first arrival: 32 s later it is new again.
  EXPECT_EQ(received_packets_check(m, at(32000)), nullptr);
  EXPECT_EQ(received_packets_count(), 1);
  EXPECT_NE(received_packets_check(m, at(33000)), nullptr);
}

// Beyond the limit the oldest entries go first, whatever their age; the
// newer ones are still recognised as repetitions.
TEST_F(repetition, a_flood_keeps_the_newest_entries_up_to_the_limit) {
  sip_packet first = parsed(request_text("OPTIONS", "", "z9hG4bKfirst"));
  EXPECT_EQ(received_packets_check(first, at(0)), nullptr);
  sip_packet m = parsed(request_text("OPTIONS"));
  for (size_t i = 0; i < received_packet_limit; ++i) {
    m.vias[0] = str::format("SIP/2.0/UDP 127.0.0.1:40001;branch=z9hG4bKf%d",
                            static_cast<int>(i));
    EXPECT_EQ(received_packets_check(m, at(1)), nullptr);
  }
  EXPECT_EQ(received_packets_count(), static_cast<int>(received_packet_limit));
  EXPECT_NE(received_packets_check(m, at(2)), nullptr);      // the newest stays
  EXPECT_EQ(received_packets_check(first, at(2)), nullptr);  // the oldest went
}

TEST_F(repetition, keys_follow_the_server_transaction) {
  struct key_case {
    const char* name;
    std::string first, second;
    bool repeated;
  };
  const key_case cases[] = {
      {"same branch, method and sent-by", request_text("INVITE"),
       request_text("INVITE"), true},
      {"CANCEL shares the INVITE's branch", request_text("INVITE"),
       request_text("CANCEL"), false},
      {"ACK of a non-2xx shares it too", request_text("INVITE"),
       request_text("ACK"), false},
      {"another branch", request_text("OPTIONS"),
       request_text("OPTIONS", "", "z9hG4bKb2"), false},
      {"RFC 2543 peer: same Call-ID, tags, CSeq and Via",
       request_text("OPTIONS", "", "old1"), request_text("OPTIONS", "", "old1"),
       true},
      {"RFC 2543 peer: another Call-ID", request_text("OPTIONS", "", "old1"),
       request_text("OPTIONS", "", "old1", "", "other"), false},
  };
  for (const key_case& c : cases) {
    received_packets_clear();
    EXPECT_EQ(received_packets_check(parsed(c.first), at(0)), nullptr)
        << c.name;
    EXPECT_EQ(received_packets_check(parsed(c.second), at(10)) != nullptr,
              c.repeated)
        << c.name;
  }
  // Stamping the Via does not change the key: a response finds it.
  sip_packet request = parsed(request_text("OPTIONS"));
  sip_packet stamped = request;
  stamped.vias[0] = "SIP/2.0/UDP 127.0.0.1:40001;branch=z9hG4bKb1;rport=40001";
  EXPECT_EQ(std_of(received_packet_key(request)),
            std_of(received_packet_key(sip_packet(200, "Ok", stamped))));
}

TEST_F(repetition, remembers_the_last_response_sent) {
  sip_packet m = parsed(request_text("INVITE"));
  received_packets_check(m, at(0));
  sip_packet trying(100, "Trying", m);
  received_packets_note_response(trying, "trying-bytes", 1, "udp:0.0.0.0:5060",
                                 m.source);
  sip_packet busy(486, "Busy Here", m);
  busy.to.set_tag("x");
  received_packets_note_response(busy, "busy-bytes", 1, "udp:0.0.0.0:5060",
                                 m.source);
  const received_packet* entry = received_packets_check(m, at(500));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(std_of(entry->response), "busy-bytes");
  EXPECT_EQ(entry->destination, m.source);
  // A response to nothing remembered changes nothing.
  sip_packet other = parsed(request_text("INVITE", "", "z9hG4bKzz"));
  received_packets_note_response(sip_packet(200, "Ok", other), "x", 1, "k",
                                 m.source);
  EXPECT_EQ(received_packets_count(), 1);
}

}  // namespace
