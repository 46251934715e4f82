#include "web/web_ports.h"

#include <gtest/gtest.h>

#include "foundation/host_network.h"
#include "foundation/ip_address.h"

namespace {

web_port port(bool secure, int family, int number) {
  web_port p;
  p.secure = secure;
  p.family = family;
  p.port = number;
  return p;
}

class WebPortsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    web_ports.clear();
    // Fixed local addresses, so that no route of the host decides.
    local_ip_cache[ip_from_text(str("10.1.2.3"))] =
        ip_from_text(str("192.168.1.5"));
    local_ip_cache[ip_from_text(str("2001:db8::1"))] =
        ip_from_text(str("2001:db8::5"));
  }
  void TearDown() override {
    web_ports.clear();
    ip_cache_clear();
  }
};

TEST_F(WebPortsTest, PortForTheFamilyAndKindOfTheAddress) {
  web_ports = {port(false, 4, 8080), port(false, 6, 8081), port(true, 4, 8443)};
  struct {
    bool secure;
    const char* address;
    const char* port;
  } cases[] = {
      {false, "10.1.2.3", "8080"},
      {false, "2001:db8::1", "8081"},
      {true, "10.1.2.3", "8443"},
      {true, "2001:db8::1", ""},
      {false, "", ""},
  };
  for (const auto& c : cases) {
    str address = c.address[0] ? ip_from_text(str(c.address)) : str();
    EXPECT_EQ(http_port_for(c.secure, address), c.port) << c.address;
  }
  EXPECT_TRUE(https_port_open());
  web_ports.pop_back();
  EXPECT_FALSE(https_port_open());
}

TEST_F(WebPortsTest, BaseUrlLeavesOutTheDefaultPort) {
  struct {
    std::vector<web_port> ports;
    const char* destination;
    bool https;
    const char* url;
  } cases[] = {
      {{port(false, 4, 80)}, "10.1.2.3", false, "192.168.1.5"},
      {{port(false, 4, 8080)}, "10.1.2.3", false, "192.168.1.5:8080"},
      {{port(false, 4, 80), port(true, 4, 443)},
       "10.1.2.3",
       true,
       "192.168.1.5"},
      {{port(false, 4, 80), port(true, 4, 8443)},
       "10.1.2.3",
       true,
       "192.168.1.5:8443"},
      // HTTPS without an HTTPS port: the host alone.
      {{port(false, 4, 8080)}, "10.1.2.3", true, "192.168.1.5"},
      // HTTP 443 is no default for HTTP.
      {{port(false, 4, 443)}, "10.1.2.3", false, "192.168.1.5:443"},
      {{port(false, 6, 8080)}, "2001:db8::1", false, "[2001:db8::5]:8080"},
      {{port(false, 4, 8080)}, "", false, "localhost:8080"},
  };
  for (const auto& c : cases) {
    web_ports = c.ports;
    str destination =
        c.destination[0] ? ip_from_text(str(c.destination)) : str();
    EXPECT_EQ(web_base_url(destination, c.https), c.url) << c.url;
  }
}

}  // namespace
