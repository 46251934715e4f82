#include "sip/transport_name.h"

#include <gtest/gtest.h>

#include "foundation/ip_address.h"

namespace {

TEST(TransportName, AddressTextsCarryTheTransport) {
  ip_port v4;
  v4.address = ip_from_text(str("10.0.0.1"));
  v4.port = 5060;
  ip_port v6;
  v6.address = ip_from_text(str("::1"));
  v6.port = 5061;
  EXPECT_EQ(transport_ip_port_to_text(3, v6), str("tls:[::1]:5061"));
  EXPECT_EQ(transport_ip_port_to_text(1, v4), str("udp:10.0.0.1:5060"));
  EXPECT_EQ(transport_ip_port_to_text(2, v4), str("tcp:10.0.0.1:5060"));
  EXPECT_EQ(transport_ip_port_to_text(9, v4), str(":10.0.0.1:5060"));
  EXPECT_EQ(transport_ip_port_to_text(1, ip_port()), str("udp:0.0.0.0:0"));
}

}  // namespace
