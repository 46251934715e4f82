#include "transport/udp_errors.h"

#include <gtest/gtest.h>
#include <poll.h>

#include "foundation/ip_address.h"
#include "transport/udp_socket.h"

namespace {

// A datagram to a closed loopback port comes back as "port unreachable",
// queued on the sender with the destination it was going to.
TEST(udp_errors, closed_port_reports_its_destination) {
  udp_socket closed;
  ASSERT_TRUE(closed.open(0, ip_from_text("127.0.0.1"), false));
  ip_port target;
  target.address = ip_from_text("127.0.0.1");
  target.port = closed.local_port();
  closed.close();  // nothing listens there now

  udp_socket s;
  ASSERT_TRUE(s.open(0, ip_from_text("127.0.0.1"), false));
  ASSERT_TRUE(udp_enable_errors(s.fd()));
  ip_port none;
  EXPECT_FALSE(udp_take_error(s.fd(), none));
  ASSERT_TRUE(s.send_to("OPTIONS", target));
  pollfd p{s.fd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  EXPECT_TRUE(p.revents & POLLERR);
  ip_port got;
  ASSERT_TRUE(udp_take_error(s.fd(), got));
  EXPECT_EQ(got, target);
  EXPECT_FALSE(udp_take_error(s.fd(), got));
}

}  // namespace
