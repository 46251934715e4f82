#include "transport/send_packet.h"

#include <gtest/gtest.h>

#include "sip/name_addr.h"
#include "sip/sip_packet.h"
#include "sip_fixture.h"

namespace {

sip_packet response_with_via(const char* via) {
  sip_packet r;
  r.request = false;
  r.code = 200;
  r.reason = "Ok";
  r.vias.push_back(via);
  r.call_id = "send-test@x";
  r.cseq_method = "OPTIONS";
  return r;
}

class send_packet_test : public logged_test {
 protected:
  static void TearDownTestSuite() { stop_sip_threads(); }
  void SetUp() override {
    REQUIRE_PRIVATE_NETWORK();
    logged_test::SetUp();
    set_log_category(log_sip, true);
    system_ipv4 = system_ipv6 = true;
    set_setting_raw(58, "5060");
    start_sip_threads();
    reopen_sip_ports();
  }
};

}  // namespace

TEST(response_destination, by_received_rport_and_sent_by) {
  struct row {
    const char* via;
    const char* want;
    int transport;
  } rows[] = {
      {"SIP/2.0/UDP "
       "192.0.2.1:5099;branch=z9hG4bK1;received=127.0.0.1;rport=40001",
       "127.0.0.1:40001", 1},
      {"SIP/2.0/UDP 192.0.2.1:5099;branch=z9hG4bK1", "192.0.2.1:5099", 1},
      {"SIP/2.0/UDP 192.0.2.1;branch=z9hG4bK1", "192.0.2.1:5060", 1},
      {"SIP/2.0/UDP 192.0.2.1;rport", "192.0.2.1:5060", 1},  // no value yet
      {"SIP/2.0/TCP [2001:db8::1]:5070;branch=z9hG4bK1", "[2001:db8::1]:5070",
       2},
      {"SIP/2.0/TLS host.example:5061;received=198.51.100.2",
       "198.51.100.2:5061", 3},
      {"SIP/2.0/UDP host.example:5061", "0.0.0.0:0", 1},  // a name: no address
  };
  for (const row& r : rows) {
    int transport = -1;
    ip_port got = response_destination(response_with_via(r.via), &transport);
    EXPECT_EQ(std_of(ip_port_to_text(got)), r.want) << r.via;
    EXPECT_EQ(transport, r.transport) << r.via;
  }
  sip_packet none;
  EXPECT_TRUE(response_destination(none, nullptr).is_empty());
}

TEST_F(send_packet_test, response_goes_along_the_via_with_placeholders_filled) {
  udp_socket peer;
  ASSERT_TRUE(peer.open(0, loopback4(), false));
  std::string via =
      "SIP/2.0/UDP 192.0.2.1:5099;branch=z9hG4bKsp;received=127.0.0.1;rport=" +
      std::to_string(peer.local_port());
  sip_packet r = response_with_via(via.c_str());
  r.contacts.push_back(name_addr(
      str("<sip:pbx@{x-pre-adr}:{x-pre-port};transport={x-pre-trans}>")));
  srv_run_mutex.lock();
  bool sent = send_response_packet(r);  // no socket key: the first UDP port
  srv_run_mutex.unlock();
  ASSERT_TRUE(sent);
  ip_port from;
  str got = receive_within(peer, 2000, &from);
  std::string text = std_of(got);
  EXPECT_NE(text.find("<sip:pbx@127.0.0.1:5060;transport=udp>"),
            std::string::npos)
      << text;
  EXPECT_EQ(from, endpoint("127.0.0.1", 5060));

  // With a public address, that one is advertised.
  r.public_address = endpoint("203.0.113.4", 6000);
  srv_run_mutex.lock();
  send_response_packet(r);
  srv_run_mutex.unlock();
  text = std_of(receive_within(peer, 2000));
  EXPECT_NE(text.find("<sip:pbx@203.0.113.4:6000;transport=udp>"),
            std::string::npos)
      << text;
}

TEST_F(send_packet_test, response_without_destination_is_dropped_and_logged) {
  sip_packet r =
      response_with_via("SIP/2.0/UDP host.example:5060;branch=z9hG4bKx");
  srv_run_mutex.lock();
  EXPECT_FALSE(send_response_packet(r));
  srv_run_mutex.unlock();
  EXPECT_EQ(log_level_of("Cannot send response: no destination in the Via"), 3);
}
