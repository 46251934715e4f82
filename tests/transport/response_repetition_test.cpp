#include <gtest/gtest.h>

#include "transaction_fixture.h"

namespace {

class response_repetition_test : public transaction_test {
 protected:
  sip_destination peer(int transport = 1) {
    sip_destination d;
    d.transport = transport;
    d.address.address = ip_from_text("127.0.0.1");
    d.address.port = 5070;
    return d;
  }
  sip_packet invite() {
    sip_packet r = request("INVITE", "sip:bob@127.0.0.1");
    r.cseq = 7;
    r.vias.push_back("SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bKpeer");
    return r;
  }
  void start(const sip_packet& response, int transport = 1) {
    response_repetition_start(response, "udp:0.0.0.0:5060", peer(transport),
                              response.to_string());
  }
};

TEST_F(response_repetition_test, ok_to_invite_resends_until_ack) {
  sip_packet ok(200, "OK", invite());
  start(ok);
  clock.run_until(12000);
  std::vector<int64_t> want = {500, 1500, 3500, 7500, 11500};
  std::vector<int64_t> got = send_times();
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 100);
  EXPECT_EQ(text(wire.sent[0].socket_key), "udp:0.0.0.0:5060");
  EXPECT_EQ(wire.sent[0].packet.code, 200);
  // A PRACK does not stop a 2xx; the ACK of another CSeq does not either.
  stop_message_repetition("call-1@test", 7, "INVITE");
  sip_packet other_ack = request("ACK", "sip:bob@127.0.0.1");
  other_ack.cseq = 8;
  EXPECT_FALSE(response_repetition_ack(other_ack));
  clock.run_until(16000);
  EXPECT_EQ(wire.sent.size(), 6u);
  sip_packet ack = request("ACK", "sip:bob@127.0.0.1");
  ack.cseq = 7;
  EXPECT_TRUE(response_repetition_ack(ack));
  clock.run_until(60000);
  EXPECT_EQ(wire.sent.size(), 6u);
}

TEST_F(response_repetition_test, reliable_provisional_resends_until_prack) {
  sip_packet progress(183, "Session Progress", invite());
  progress.append_header("Require", "100rel");
  progress.append_header("RSeq", "1");
  start(progress);
  clock.run_until(16000);
  std::vector<int64_t> want = {500, 1500, 3500, 7500, 15500};
  std::vector<int64_t> got = send_times();
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 100);
  stop_message_repetition("call-1@test", 7, "INVITE");
  clock.run_until(60000);
  EXPECT_EQ(wire.sent.size(), want.size());
}

TEST_F(response_repetition_test, gives_up_after_32_s) {
  sip_packet ok(200, "OK", invite());
  start(ok);
  clock.run_until(40000);
  EXPECT_NEAR(wire.sent.back().at_ms, 31500, 100);
  EXPECT_TRUE(response_repetitions.empty());
  EXPECT_EQ(sip_thread_queue.entry_count(), 0);
}

TEST_F(response_repetition_test, ok_replaces_its_provisional_response) {
  sip_packet progress(183, "Session Progress", invite());
  progress.append_header("Require", "100rel");
  start(progress);
  clock.run_until(600);
  sip_packet ok(200, "OK", invite());
  start(ok);
  clock.run_until(1200);
  ASSERT_EQ(wire.sent.size(), 2u);
  EXPECT_EQ(wire.sent[1].packet.code, 200);
  EXPECT_EQ(response_repetitions.size(), 1u);
}

// Timer G: T1 doubling up to T2 until the ACK or timer H, for every error
// final to an INVITE over UDP.
TEST_F(response_repetition_test, error_finals_to_invite_resend_until_ack) {
  for (int code : {302, 401, 404, 486, 503, 603}) {
    wire.sent.clear();
    sip_packet refusal(code, "Refused", invite());
    start(refusal);
    clock.run_until(clock.now_ms + 12000);
    std::vector<int64_t> got = send_times();
    ASSERT_EQ(got.size(), 5u) << code;
    for (size_t i = 1; i < got.size(); ++i)
      EXPECT_NEAR(got[i] - got[i - 1], i < 3 ? 500 << i : 4000, 100) << code;
    sip_packet ack = request("ACK", "sip:bob@127.0.0.1");
    ack.cseq = 7;
    EXPECT_TRUE(response_repetition_ack(ack)) << code;
    clock.run_until(clock.now_ms + 30000);
    EXPECT_EQ(wire.sent.size(), 5u) << code;
  }
  // Never acknowledged: the last re-send before 32 s, then nothing.
  wire.sent.clear();
  sip_packet refusal(401, "Authentication Required", invite());
  start(refusal);
  int64_t begin = clock.now_ms;
  clock.run_until(clock.now_ms + 40000);
  EXPECT_NEAR(wire.sent.back().at_ms - begin, 31500, 100);
  EXPECT_TRUE(response_repetitions.empty());
}

TEST_F(response_repetition_test,
       the_oldest_error_finals_stop_beyond_the_limit) {
  sip_packet ok(200, "OK", invite());
  start(ok);
  for (int i = 0; i <= error_final_repetition_limit; ++i) {
    sip_packet r = invite();
    r.call_id = str::format("flood-%d", i);
    sip_packet refusal(401, "Authentication Required", r);
    start(refusal);
  }
  // The 2xx is not counted; the first refusal made room for the last.
  EXPECT_EQ(response_repetitions.size(),
            size_t(error_final_repetition_limit + 1));
  EXPECT_EQ(response_repetitions.count("flood-0 7 INVITE"), 0u);
  EXPECT_EQ(response_repetitions.count("flood-1 7 INVITE"), 1u);
  EXPECT_EQ(response_repetitions.count("call-1@test 7 INVITE"), 1u);
}

TEST_F(response_repetition_test, other_responses_and_streams_are_sent_once) {
  sip_packet ringing(180, "Ringing", invite());  // not reliable
  start(ringing);
  sip_packet ok_over_tcp(200, "OK", invite());
  start(ok_over_tcp, 2);
  sip_packet options = request("OPTIONS", "sip:bob@127.0.0.1");
  sip_packet ok_options(200, "OK", options);
  start(ok_options);
  sip_packet busy_over_tcp(486, "Busy Here", invite());
  start(busy_over_tcp, 2);
  sip_packet refused_options(404, "Not Found", options);
  start(refused_options);
  clock.run_until(10000);
  EXPECT_TRUE(wire.sent.empty());
  EXPECT_TRUE(response_repetitions.empty());
}

}  // namespace
