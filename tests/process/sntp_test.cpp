#include "process/sntp.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <string>

#include "transport/access_list.h"

namespace {

std::string request(int first_byte, int length) {
  std::string r(length, '\0');
  r[0] = char(first_byte);
  r[2] = 10;  // poll
  for (int i = 40; i < 48 && i < length; i++) r[i] = char(0xa0 + i);
  return r;
}

std::string reply(const std::string& req, uint64_t rx, uint64_t tx) {
  str r = sntp_reply(str(req.data(), int(req.size())), rx, tx);
  return std::string(r.data(), r.length());
}

uint64_t u64_at(const std::string& s, int pos) {
  uint64_t v = 0;
  for (int i = 0; i < 8; i++) v = (v << 8) | uint8_t(s[pos + i]);
  return v;
}

TEST(Sntp, ClientRequestsOfEveryVersionGetAServerReply) {
  for (int version = 1; version <= 4; version++) {
    std::string r = reply(request((version << 3) | 3, 48), 0x1111, 0x2222);
    ASSERT_EQ(r.size(), 48u) << version;
    EXPECT_EQ(uint8_t(r[0]), (version << 3) | 4);
    EXPECT_EQ(r[1], 2);
    EXPECT_EQ(r[2], 10);
    EXPECT_EQ(int8_t(r[3]), sntp_precision());
    EXPECT_EQ(r.substr(4, 8), std::string(8, '\0'));  // root delay, dispersion
    EXPECT_EQ(r.substr(12, 4), std::string("\x7f\x00\x00\x01", 4));
    EXPECT_EQ(u64_at(r, 16), 0x2222u);
    EXPECT_EQ(r.substr(24, 8), request(0, 48).substr(40, 8));
    EXPECT_EQ(u64_at(r, 32), 0x1111u);
    EXPECT_EQ(u64_at(r, 40), 0x2222u);
  }
  // Extension fields after the 48 bytes do not stop the reply.
  EXPECT_EQ(reply(request(0x23, 68), 1, 2).size(), 48u);
}

TEST(Sntp, OtherModesVersionsAndShortDatagramsGetNothing) {
  const struct {
    int first_byte;
    int length;
  } cases[] = {{0x24, 48}, {0x21, 48}, {0x1e, 48}, {0x26, 48}, {0x03, 48},
               {0x2b, 48}, {0x3b, 48}, {0x23, 47}, {0x23, 1},  {0x23, 0}};
  for (const auto& c : cases)
    EXPECT_TRUE(reply(request(c.first_byte, c.length), 1, 2).empty())
        << c.first_byte << " " << c.length;
}

TEST(Sntp, NowIsTheUnixTimeFrom1900AndThePrecisionFitsTheClock) {
  uint64_t now = sntp_now();
  uint64_t unix_seconds = (now >> 32) - 2208988800u;
  EXPECT_NEAR(double(unix_seconds), double(time(nullptr)), 2.0);
  int8_t p = sntp_precision();
  EXPECT_LE(p, -10);  // a clock of at least millisecond resolution
  EXPECT_GE(p, -32);
}

TEST(Sntp, SourcesTheAccessListRefusesGetNothing) {
  udp_socket server, client;
  ASSERT_TRUE(server.open(0, str("\x7f\x00\x00\x01", 4), true));
  ASSERT_TRUE(client.open(0, str("\x7f\x00\x00\x01", 4), true));
  ip_port from;
  from.address = str("\x7f\x00\x00\x01", 4);
  from.port = client.local_port();
  std::string req = request(0x1b, 48);
  str datagram(req.data(), int(req.size()));
  auto answered = [&] {
    sntp_receive(server, datagram, from);
    pollfd p{client.fd(), POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) return false;
    str got;
    ip_port sender;
    client.receive(got, sender);
    return got.length() == 48;
  };
  access_list::clear();
  EXPECT_TRUE(answered());
  access_list::set(str("\x7f\x00\x00\x00", 4), 8, false);
  EXPECT_FALSE(answered());
  access_list::clear();
}

}  // namespace
