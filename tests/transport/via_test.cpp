#include "transport/via.h"

#include <gtest/gtest.h>

#include "net_fixture.h"
#include "sip/sip_packet.h"

namespace {

struct stamp_case {
  const char* via;
  const char* source;
  int port;
  const char* stamped;
};

TEST(via, stamps_received_and_rport_as_rfc3581) {
  const stamp_case cases[] = {
      // Another host than the source: received, and rport added or filled.
      {"SIP/2.0/UDP 192.0.2.1:5099;branch=z9hG4bK1;rport", "127.0.0.1", 40001,
       "SIP/2.0/UDP 192.0.2.1:5099;branch=z9hG4bK1;received=127.0.0.1;"
       "rport=40001"},
      {"SIP/2.0/UDP 192.0.2.1:5099;branch=z9hG4bK1", "127.0.0.1", 40001,
       "SIP/2.0/UDP 192.0.2.1:5099;branch=z9hG4bK1;received=127.0.0.1;"
       "rport=40001"},
      // A host name never equals an address.
      {"SIP/2.0/TCP phone.example.com;branch=z9hG4bKa", "127.0.0.1", 5060,
       "SIP/2.0/TCP phone.example.com;branch=z9hG4bKa;received=127.0.0.1;"
       "rport=5060"},
      // A stale received from the peer is replaced.
      {"SIP/2.0/UDP 192.0.2.1;received=10.0.0.1;branch=z9hG4bK2", "127.0.0.2",
       7, "SIP/2.0/UDP 192.0.2.1;branch=z9hG4bK2;received=127.0.0.2;rport=7"},
      // Same host: only an asked-for rport is filled, in place.
      {"SIP/2.0/UDP 127.0.0.1:5070;rport;branch=z9hG4bK3", "127.0.0.1", 40002,
       "SIP/2.0/UDP 127.0.0.1:5070;rport=40002;branch=z9hG4bK3"},
      {"SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK3", "127.0.0.1", 40002,
       "SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK3"},
      // IPv6 in brackets against the raw address; received without brackets.
      {"SIP/2.0/UDP [::1]:5060;branch=z9hG4bK4;rport", "::1", 5060,
       "SIP/2.0/UDP [::1]:5060;branch=z9hG4bK4;rport=5060"},
      {"SIP/2.0/UDP [2001:db8::1]:5060;branch=z9hG4bK4", "::1", 5062,
       "SIP/2.0/UDP [2001:db8::1]:5060;branch=z9hG4bK4;received=::1;"
       "rport=5062"},
      // Blanks around the protocol slashes.
      {"SIP / 2.0 / UDP 192.0.2.9;branch=z9hG4bK5", "192.0.2.9", 5060,
       "SIP / 2.0 / UDP 192.0.2.9;branch=z9hG4bK5"},
  };
  for (const stamp_case& c : cases) {
    EXPECT_EQ(std_of(via_stamped(c.via, endpoint(c.source, c.port))), c.stamped)
        << c.via;
  }
}

TEST(via, reads_sent_by_and_parameters) {
  str via("SIP/2.0/UDP  [::1]:5062 ;branch=z9hG4bKx;rport;ttl=1");
  EXPECT_EQ(std_of(via_sent_by(via)), "[::1]:5062");
  EXPECT_EQ(std_of(via_param(via, "BRANCH")), "z9hG4bKx");
  EXPECT_TRUE(via_has_param(via, "rport"));
  EXPECT_TRUE(via_param(via, "rport").empty());
  EXPECT_FALSE(via_has_param(via, "received"));
  EXPECT_EQ(std_of(via_remove_param(via, "ttl")),
            "SIP/2.0/UDP  [::1]:5062 ;branch=z9hG4bKx;rport");
}

TEST(via, matches_source_by_address_and_port) {
  EXPECT_TRUE(via_matches_source("SIP/2.0/UDP 127.0.0.1;branch=z9hG4bK1",
                                 endpoint("127.0.0.1", 5060)));
  EXPECT_FALSE(via_matches_source("SIP/2.0/UDP 127.0.0.1;branch=z9hG4bK1",
                                  endpoint("127.0.0.1", 5070)));
  EXPECT_FALSE(
      via_matches_source("SIP/2.0/UDP host:5070", endpoint("127.0.0.1", 5070)));
}

TEST(via, stamp_changes_only_the_top_via) {
  sip_packet m;
  m.vias = {str("SIP/2.0/UDP 192.0.2.1;branch=z9hG4bK1"),
            str("SIP/2.0/UDP 192.0.2.2;branch=z9hG4bK2")};
  m.source = endpoint("127.0.0.1", 5000);
  via_stamp(m);
  EXPECT_EQ(std_of(m.vias[0]),
            "SIP/2.0/UDP 192.0.2.1;branch=z9hG4bK1;received=127.0.0.1;"
            "rport=5000");
  EXPECT_EQ(std_of(m.vias[1]), "SIP/2.0/UDP 192.0.2.2;branch=z9hG4bK2");
}

}  // namespace
