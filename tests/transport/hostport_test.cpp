#include "transport/hostport.h"

#include <gtest/gtest.h>

#include "net_fixture.h"

TEST(hostport, host_and_port_of_host_port_texts) {
  struct row {
    const char* text;
    const char* host;
    const char* port;
  } rows[] = {
      {"[::1]:5060", "::1", "5060"},
      {"host", "host", ""},
      {" example.com : 25 ", "example.com", "25"},
      {"192.0.2.1:5061", "192.0.2.1", "5061"},
      {"[2001:db8::5]", "2001:db8::5", ""},
      {"2001:db8::5", "2001:db8::5", ""},  // IPv6 without port
      {"host:", "host", ""},
      {"", "", ""},
  };
  for (const row& r : rows) {
    EXPECT_EQ(std_of(hostport_host(r.text)), r.host) << r.text;
    EXPECT_EQ(std_of(hostport_port(r.text)), r.port) << r.text;
  }
}

TEST(hostport, only_code_one_is_udp) {
  EXPECT_TRUE(transport_is_udp(1));
  EXPECT_FALSE(transport_is_udp(2));
  EXPECT_FALSE(transport_is_udp(3));
  EXPECT_FALSE(transport_is_udp(0));
}
