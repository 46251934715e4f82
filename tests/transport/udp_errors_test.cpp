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
  str payload;
  EXPECT_FALSE(udp_take_error(s.fd(), none, payload));
  const char* request =
      "OPTIONS sip:127.0.0.1 SIP/2.0\r\n"
      "Via: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bKquoted1;rport\r\n"
      "Call-ID: x@test\r\nCSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n";
  ASSERT_TRUE(s.send_to(request, target));
  pollfd p{s.fd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  EXPECT_TRUE(p.revents & POLLERR);
  ip_port got;
  ASSERT_TRUE(udp_take_error(s.fd(), got, payload));
  EXPECT_EQ(got, target);
  // The kernel hands back the quoted datagram: its branch names the
  // transaction.
  EXPECT_EQ(std::string(udp_quoted_datagram(payload).branch.c_str()),
            "z9hG4bKquoted1");
  EXPECT_FALSE(udp_take_error(s.fd(), got, payload));
}

// A dead phone's "port unreachable" must not cost the next datagram, to a
// live phone, its send: the kernel fails the next sendto on the socket
// with the earlier error unless it is sent again.
TEST(udp_errors, earlier_error_does_not_stop_the_next_datagram) {
  udp_socket closed;
  ASSERT_TRUE(closed.open(0, ip_from_text("127.0.0.1"), false));
  ip_port dead;
  dead.address = ip_from_text("127.0.0.1");
  dead.port = closed.local_port();
  closed.close();
  udp_socket live;
  ASSERT_TRUE(live.open(0, ip_from_text("127.0.0.1"), false));
  ip_port alive;
  alive.address = ip_from_text("127.0.0.1");
  alive.port = live.local_port();

  udp_socket s;
  ASSERT_TRUE(s.open(0, ip_from_text("127.0.0.1"), false));
  ASSERT_TRUE(udp_enable_errors(s.fd()));
  ASSERT_TRUE(s.send_to("to the dead one", dead));
  pollfd p{s.fd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  ASSERT_TRUE(p.revents & POLLERR);
  EXPECT_TRUE(s.send_to("to the live one", alive));
  pollfd q{live.fd(), POLLIN, 0};
  ASSERT_EQ(poll(&q, 1, 5000), 1);
  str got;
  ip_port from;
  live.receive(got, from);
  EXPECT_EQ(std::string(got.c_str()), "to the live one");
  // The dead destination's error is still there for its own transaction.
  ip_port failed;
  str payload;
  ASSERT_TRUE(udp_take_error(s.fd(), failed, payload));
  EXPECT_EQ(failed, dead);
}

TEST(udp_errors, quoted_datagrams) {
  struct {
    const char* name;
    const char* bytes;
    const char* branch;
    bool response;
  } cases[] = {
      {"request",
       "INVITE sip:a@b SIP/2.0\r\nv: SIP/2.0/UDP h;branch=z9hG4bKa\r\n",
       "z9hG4bKa", false},
      {"first of two Vias",
       "BYE sip:a@b SIP/2.0\r\nVia: SIP/2.0/UDP h;branch=z9hG4bK1, "
       "SIP/2.0/UDP g;branch=z9hG4bK2\r\n",
       "z9hG4bK1", false},
      {"response", "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP h;branch=z9hG4bKa\r\n",
       "", true},
      {"Via cut short",
       "OPTIONS sip:a@b SIP/2.0\r\nVia: SIP/2.0/UDP h;branch=z9hG", "", false},
      {"no Via yet", "OPTIONS sip:a@b SIP/2.0\r\nFrom: <sip:x@y>\r\n", "",
       false},
      {"keep-alive", "\r\n\r\n", "", false},
      {"empty", "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    quoted_datagram q = udp_quoted_datagram(str(c.bytes));
    EXPECT_EQ(std::string(q.branch.c_str()), c.branch);
    EXPECT_EQ(q.response, c.response);
  }
}

}  // namespace
