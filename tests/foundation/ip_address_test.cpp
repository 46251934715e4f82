#include "foundation/ip_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "foundation/ip_port.h"
#include "peer_process.h"

namespace {

std::string raw6(std::initializer_list<int> groups) {
  std::string out;
  for (int g : groups) {
    out += char(g >> 8);
    out += char(g & 0xff);
  }
  return out;
}

std::string from_text(const std::string& text) {
  return to_std(ip_from_text(to_str(text)));
}
std::string to_text(const std::string& raw, int brackets = 0) {
  return to_std(ip_to_text(to_str(raw), brackets));
}

TEST(IpText, FromTextCases) {
  const std::pair<std::string, std::string> cases[] = {
      {"::1", raw6({0, 0, 0, 0, 0, 0, 0, 1})},
      {"[::1]", raw6({0, 0, 0, 0, 0, 0, 0, 1})},
      {"fe80::1", raw6({0xfe80, 0, 0, 0, 0, 0, 0, 1})},
      {"::", std::string(16, '\0')},
      {"1::", raw6({1, 0, 0, 0, 0, 0, 0, 0})},
      {"2001:db8::1:0:0:1", raw6({0x2001, 0xdb8, 0, 0, 1, 0, 0, 1})},
      {"2001:DB8:0:0:0:0:0:A", raw6({0x2001, 0xdb8, 0, 0, 0, 0, 0, 0xa})},
      {"1:2:3:4:5:6:7:8", raw6({1, 2, 3, 4, 5, 6, 7, 8})},
      // A single zero group compressed at either end.
      {"1:2:3:4:5:6:7::", raw6({1, 2, 3, 4, 5, 6, 7, 0})},
      {"::2:3:4:5:6:7:8", raw6({0, 2, 3, 4, 5, 6, 7, 8})},
      {"1:2:3:4:5:6::", raw6({1, 2, 3, 4, 5, 6, 0, 0})},
      // A group keeps its last four characters.
      {"12345::1", raw6({0x2345, 0, 0, 0, 0, 0, 0, 1})},
      // A dotted tail is read as hex digits, dots counting as 0.
      {"::ffff:1.2", raw6({0, 0, 0, 0, 0, 0, 0xffff, 0x0102})},
      // A whole IPv4 address as the last two groups.
      {"::ffff:10.9.9.9", raw6({0, 0, 0, 0, 0, 0xffff, 0x0a09, 0x0909})},
      {"[::ffff:192.168.1.20]", raw6({0, 0, 0, 0, 0, 0xffff, 0xc0a8, 0x0114})},
      {"64:ff9b::192.0.2.33", raw6({0x64, 0xff9b, 0, 0, 0, 0, 0xc000, 0x0221})},
      {"192.168.1.1", "\xc0\xa8\x01\x01"},
      {"[10.0.0.1]", std::string("\x0a\x00\x00\x01", 4)},
      {"10.0.0.1:5060", std::string("\x0a\x00\x00\x01", 4)},
      {"300.1.2.3", std::string("\x2c\x01\x02\x03", 4)},  // low 8 bits
      {"", std::string(4, '\0')},
      {"pbx.example.com", std::string(4, '\0')},
      {"[]", std::string(4, '\0')},
  };
  for (const auto& [text, raw] : cases)
    EXPECT_EQ(hex_of(from_text(text)), hex_of(raw)) << text;
  // More than eight groups are left longer than an address.
  EXPECT_EQ(from_text("1:2:3:4:5:6:7:8:9").size(), 18u);
}

TEST(IpText, ToTextCases) {
  const struct {
    std::string raw;
    int brackets;
    std::string text;
  } cases[] = {
      {raw6({0, 0, 0, 0, 0, 0, 0, 1}), 1, "[::1]"},
      {raw6({0, 0, 0, 0, 0, 0, 0, 1}), 0, "::1"},
      {raw6({0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}), 0,
       "2001:db8::1:0:0:1"},  // first of equal runs
      {raw6({1, 0, 1, 0, 0, 1, 1, 1}), 0, "1:0:1::1:1:1"},  // longer run
      {raw6({1, 2, 3, 4, 5, 6, 7, 8}), 0, "1:2:3:4:5:6:7:8"},
      {raw6({0x2001, 0xdb8, 0, 1, 1, 1, 1, 1}), 0,
       "2001:db8::1:1:1:1:1"},  // single zero group
      {raw6({0, 0, 0, 0, 0, 0, 0, 0}), 0, "::"},
      {raw6({0, 0, 0, 0, 0, 0, 0, 0}), 1, "[::]"},
      {raw6({0xfe80, 0, 0, 0, 0, 0, 0, 0}), 0, "fe80::"},
      {raw6({0, 0, 0, 0, 0, 0xffff, 0x0102, 0x0304}), 0,
       "::ffff:102:304"},  // hex, not dotted
      {raw6({0xabcd, 0x0ef0, 0, 0, 0, 0, 0, 0x000a}), 0, "abcd:ef0::a"},
      {std::string("\x0a\x00\x00\x01", 4), 1, "10.0.0.1"},
      {"\xff\xff\xff\xff", 0, "255.255.255.255"},
      {"", 0, "0.0.0.0"},
      {"\x01\x02\x03", 0, "0.0.0.0"},
      {std::string(18, '\x01'), 1, "0.0.0.0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(to_text(c.raw, c.brackets), c.text) << hex_of(c.raw);
  EXPECT_EQ(to_std(ipv6_groups_text(to_str(raw6({0, 0x10, 0xffff})))),
            "0:10:ffff");
  EXPECT_EQ(to_std(ipv6_to_text(to_str(raw6({0, 0, 1, 0, 0, 0, 2, 0})))),
            "0:0:1::2:0");
}

// Random addresses with many zero groups: our text reads back through glibc
// and through ip_from_text, and equals inet_ntop except where the longest zero
// run is a single group or glibc writes a dotted IPv4 tail.
TEST(IpText, RandomIpv6AgainstGlibc) {
  std::mt19937 rng(4291);
  int compared = 0;
  for (int round = 0; round < 10000; round++) {
    unsigned char raw[16];
    for (int g = 0; g < 8; g++) {
      unsigned v =
          (rng() % 3 == 0) ? 0 : (rng() % 4 == 0 ? rng() % 16 : rng() & 0xffff);
      raw[2 * g] = (unsigned char)(v >> 8);
      raw[2 * g + 1] = (unsigned char)v;
    }
    std::string a((char*)raw, 16);
    std::string text = to_text(a);
    unsigned char back[16];
    ASSERT_EQ(inet_pton(AF_INET6, text.c_str(), back), 1) << text;
    ASSERT_EQ(std::string((char*)back, 16), a) << text;
    ASSERT_EQ(from_text(text), a) << text;
    ASSERT_EQ(from_text("[" + text + "]"), a) << text;

    char glibc[INET6_ADDRSTRLEN];
    ASSERT_TRUE(inet_ntop(AF_INET6, raw, glibc, sizeof glibc));
    int longest = 0;
    for (int g = 0, run = 0; g < 8; g++) {
      run = (raw[2 * g] || raw[2 * g + 1]) ? 0 : run + 1;
      longest = std::max(longest, run);
    }
    if (longest == 1 || std::string(glibc).find('.') != std::string::npos)
      continue;
    EXPECT_EQ(text, glibc);
    compared++;
  }
  EXPECT_GT(compared, 5000);
}

// is_ipv4_text agrees with inet_pton(AF_INET) on random dotted texts, except
// that a run of dots counts as one separator and leading zeros are accepted.
TEST(IpText, Ipv4TextAgainstInetPton) {
  const std::pair<const char*, bool> cases[] = {
      {"192.168.0.1", true},
      {"192.168.0.256", false},
      {"192.168.0", false},
      {"1.2.3.4.5", false},
      {"1..2.3.4", true},
      {"0.0.0.0", true},
      {"255.255.255.255", true},
      {"1.2.3.-1", false},
      {"a.b.c.d", false},
      {"1.2.3.4x", false},
      {"4294967297.0.0.1", false},
      {"001.2.3.4", true},
      {"", false},
  };
  for (auto [text, ok] : cases) EXPECT_EQ(is_ipv4_text(str(text)), ok) << text;

  std::mt19937 rng(791);
  for (int round = 0; round < 5000; round++) {
    std::string text;
    int fields = 3 + int(rng() % 3);
    for (int f = 0; f < fields; f++) {
      if (f) text += rng() % 20 ? "." : "..";
      int digits = 1 + int(rng() % 4);
      for (int d = 0; d < digits; d++)
        text += char('0' + (d == 0 && rng() % 2 ? 1 + rng() % 2 : rng() % 10));
    }
    bool repeated_dots = text.find("..") != std::string::npos;
    bool leading_zero = false;
    for (size_t i = 0; i < text.size(); i++)
      if (text[i] == '0' && (i == 0 || text[i - 1] == '.') &&
          i + 1 < text.size() && text[i + 1] != '.')
        leading_zero = true;
    if (repeated_dots || leading_zero) continue;
    unsigned char out[4];
    EXPECT_EQ(is_ipv4_text(to_str(text)),
              inet_pton(AF_INET, text.c_str(), out) == 1)
        << text;
  }
}

TEST(IpText, LooksLikeIpv4) {
  const std::pair<const char*, bool> cases[] = {
      {"1.2.3.4", true},           {"999.999.999.999", true},
      {"1.2.3.4.5", true},         {"1.2.3", false},
      {"1.2.3.x", false},          {"1.2.3.4:5060", false},
      {"host.example.com", false}, {"", false},
  };
  for (auto [text, ok] : cases)
    EXPECT_EQ(looks_like_ipv4_text(str(text)), ok) << text;
  EXPECT_EQ(to_std(ipv4_text(10, 0, -1, 255)), "10.0.-1.255");
}

TEST(IpClasses, PrivateAndPublic) {
  const struct {
    int a, b, c, d;
    bool is_private, is_public;
  } cases[] = {
      {10, 1, 2, 3, true, false},        {172, 15, 0, 1, false, true},
      {172, 16, 0, 1, true, false},      {172, 31, 255, 255, true, false},
      {172, 32, 0, 1, false, true},      {192, 168, 5, 5, true, false},
      {169, 254, 1, 1, true, true},      {0, 0, 0, 0, true, false},
      {255, 255, 255, 255, true, false}, {127, 0, 0, 1, false, false},
      {127, 0, 0, 2, false, true},       {8, 8, 8, 8, false, true},
      {192, 169, 0, 1, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_private_ipv4(c.a, c.b, c.c, c.d), c.is_private)
        << c.a << "." << c.b << "." << c.c << "." << c.d;
    EXPECT_EQ(is_public_ipv4(c.a, c.b, c.c, c.d), c.is_public)
        << c.a << "." << c.b << "." << c.c << "." << c.d;
    std::string raw{char(c.a), char(c.b), char(c.c), char(c.d)};
    EXPECT_EQ(is_private_address(to_str(raw)), c.is_private);
    EXPECT_EQ(is_public_address(to_str(raw)), c.is_public);
  }
  EXPECT_TRUE(is_link_local_ipv4(169, 254));
  EXPECT_FALSE(is_link_local_ipv4(169, 253));
  // Bytes past the end count as 0: an empty address is the zero address.
  EXPECT_TRUE(is_private_address(str()));
  EXPECT_FALSE(is_public_address(str()));
}

TEST(IpPort, ValueAndTexts) {
  ip_port v4;
  v4.address = ip_from_text(str("10.0.0.1"));
  v4.port = 5060;
  EXPECT_EQ(to_std(ip_port_to_text(v4)), "10.0.0.1:5060");
  ip_port v6;
  v6.address = ip_from_text(str("::1"));
  v6.port = 5060;
  EXPECT_EQ(to_std(ip_port_to_text(v6)), "[::1]:5060");

  ip_port copy(v4);
  EXPECT_TRUE(copy == v4);
  copy.port = 5062;
  EXPECT_TRUE(copy != v4);
  copy = v4;
  EXPECT_TRUE(copy == v4);
  EXPECT_FALSE(copy == v6);

  ip_port cleared = v4;
  cleared.clear();
  EXPECT_EQ(to_std(ip_port_to_text(cleared)), "0.0.0.0:0");
  EXPECT_TRUE(cleared.is_empty());
  EXPECT_TRUE(cleared == ip_port());
  EXPECT_EQ(v4.port, 5060);  // clearing a copy leaves the original
  EXPECT_EQ(to_std(ip_to_text(v4.address, 0)), "10.0.0.1");

  ip_port no_port;
  no_port.address = v4.address;
  EXPECT_TRUE(no_port.is_empty());
  ip_port no_address;
  no_address.port = 5060;
  EXPECT_TRUE(no_address.is_empty());
  EXPECT_FALSE(v4.is_empty());
}

}  // namespace
