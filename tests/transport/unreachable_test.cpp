// ICMP errors and the unreachable marks: an error counts only against the
// transaction whose datagram it quotes (or, without a quote, one that sent
// there within the last second), never against one that had a response,
// and anything arriving from a marked destination clears its mark.
#include <gtest/gtest.h>

#include "transaction_fixture.h"
#include "transport/receive_path.h"

namespace {

class unreachable_test : public transaction_test {
 protected:
  sip_destination registrar() const {
    sip_destination d;
    d.transport = transport_udp;
    d.address.address = ip_from_text("127.0.0.1");
    d.address.port = 5070;
    return d;
  }
  static str branch_of(const sent_message& m) {
    return via_branch(m.packet.vias[0]);
  }
};

// The registrar answered the last REGISTER a moment ago; an error quoting
// that finished transaction comes late, while the refresh is on its way:
// the refresh gets the registrar's answer, no made-up 503, and no mark.
TEST_F(unreachable_test, stale_error_never_fails_a_registrar_that_answers) {
  send_request_packet(request("REGISTER", "sip:127.0.0.1:5070"));
  ASSERT_EQ(wire.sent.size(), 1u);
  sip_packet ok = answer(wire.sent[0], 200, "OK");
  EXPECT_FALSE(message_repetition(ok));
  str old_branch = branch_of(wire.sent[0]);
  send_request_packet(request("REGISTER", "sip:127.0.0.1:5070"));
  ASSERT_EQ(wire.sent.size(), 2u);
  transaction_unreachable(registrar(), old_branch);
  EXPECT_TRUE(wire.delivered.empty());
  EXPECT_FALSE(dirty_hosts_contains(registrar()));
  // An error without a quote, when the refresh went out over a second ago
  // and has had no answer yet, is stale too.
  rtimestamp::advance_for_test(int(unreachable_window_ms) + 200);
  transaction_unreachable(registrar(), str::null);
  EXPECT_TRUE(wire.delivered.empty());
  sip_packet ok2 = answer(wire.sent[1], 200, "OK");
  EXPECT_FALSE(message_repetition(ok2));
  clock.run_until(40000);
  EXPECT_TRUE(wire.delivered.empty());
}

// A request that had a provisional response from the destination keeps it
// whatever error comes, even one quoting its own branch.
TEST_F(unreachable_test, a_responding_destination_keeps_its_transaction) {
  send_request_packet(request("INVITE", "sip:127.0.0.1:5070"));
  sip_packet trying = answer(wire.sent[0], 100, "Trying");
  message_repetition(trying);
  transaction_unreachable(registrar(), branch_of(wire.sent[0]));
  transaction_unreachable(registrar(), str::null);
  EXPECT_TRUE(wire.delivered.empty());
  EXPECT_EQ(pending_packets.size(), 1u);
}

// The real failure stays: the error quoting the current branch, or an
// unquoted one right after the send, ends the lone destination with 503.
TEST_F(unreachable_test, real_failure_still_gives_503_and_a_mark) {
  for (bool quoted : {true, false}) {
    SCOPED_TRACE(quoted ? "quoted" : "unquoted");
    dirty_hosts.clear();
    wire.delivered.clear();
    wire.sent.clear();
    send_request_packet(
        request("OPTIONS", "sip:127.0.0.1:5070", quoted ? "q@test" : "u@test"));
    ASSERT_EQ(wire.sent.size(), 1u);
    transaction_unreachable(registrar(),
                            quoted ? branch_of(wire.sent[0]) : str::null);
    ASSERT_EQ(wire.delivered.size(), 1u);
    EXPECT_EQ(wire.delivered[0].code, 503);
    EXPECT_TRUE(wire.delivered[0].made_up);
    EXPECT_TRUE(dirty_hosts_contains(registrar()));
  }
}

// Any message from a marked destination clears its mark at once.
TEST_F(unreachable_test, first_packet_from_a_destination_clears_its_mark) {
  dirty_hosts_add(registrar());
  sip_destination other = registrar();
  other.address.port = 5071;
  dirty_hosts_add(other);
  str options(
      "OPTIONS sip:pbx@127.0.0.1 SIP/2.0\r\n"
      "Via: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bKpeer\r\n"
      "From: <sip:r@127.0.0.1>;tag=1\r\nTo: <sip:pbx@127.0.0.1>\r\n"
      "Call-ID: clear@test\r\nCSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n");
  sip_receive_message(options, transport_udp, registrar().address,
                      str("udp:127.0.0.1:5060"), false);
  EXPECT_FALSE(dirty_hosts_contains(registrar()));
  EXPECT_TRUE(dirty_hosts_contains(other));
  dirty_hosts.clear();
}

}  // namespace
