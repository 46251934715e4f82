#include "transport/dns_message.h"

#include <gtest/gtest.h>

#include <string>

#include "net_fixture.h"

namespace {

std::string u16(int v) { return {char(v >> 8), char(v & 0xff)}; }
std::string u32(uint32_t v) { return u16(int(v >> 16)) + u16(int(v & 0xffff)); }
std::string label(const std::string& s) { return char(s.size()) + s; }
str bytes(const std::string& s) { return str(s.data(), int(s.size())); }

std::string header(int an, int ns = 0, int flags = 0x8180) {
  return u16(0x1234) + u16(flags) + u16(1) + u16(an) + u16(ns) + u16(0);
}
// The question "sip1.example.test" (at offset 12; "example" starts at 17).
std::string question(int type) {
  return label("sip1") + label("example") + label("test") + std::string(1, 0) +
         u16(type) + u16(1);
}
std::string record(const std::string& name, int type, uint32_t ttl,
                   const std::string& data) {
  return name + u16(type) + u16(1) + u32(ttl) + u16(int(data.size())) + data;
}

}  // namespace

TEST(dns_message, query_layout) {
  str q = dns_build_query(0xBEEF, "_sip._udp.example.test.", 33);
  std::string want = u16(0xBEEF) + u16(0x0100) + u16(1) + u16(0) + u16(0) +
                     u16(0) + label("_sip") + label("_udp") + label("example") +
                     label("test") + std::string(1, 0) + u16(33) + u16(1);
  EXPECT_EQ(std_of(q), want);
  EXPECT_TRUE(dns_build_query(1, "a..b", 1).empty());
  EXPECT_TRUE(dns_build_query(1, "", 1).empty());
  EXPECT_TRUE(dns_build_query(1, std::string(64, 'x').c_str(), 1).empty());
}

TEST(dns_message, compressed_answer_decodes) {
  // alias.example.test (pointer into the question) CNAME, then its A record
  // named by a pointer to the CNAME's data, which itself ends in a pointer.
  std::string m = header(3) + question(1);
  int cname_data = int(m.size()) + 12;  // after name(2)+type+class+ttl+len
  m += record("\xc0\x0c", 5, 300, label("alias") + "\xc0\x11");
  m += record(std::string("\xc0") + char(cname_data), 1, 60,
              std::string("\x7f\x00\x00\x09", 4));
  m += record("\xc0\x0c", 33, 10, u16(10) + u16(60) + u16(5070) + "\xc0\x11");
  dns_message out;
  ASSERT_TRUE(dns_parse(bytes(m), out));
  EXPECT_EQ(out.id, 0x1234);
  EXPECT_TRUE(out.response);
  EXPECT_EQ(std_of(out.question), "sip1.example.test");
  ASSERT_EQ(out.answers.size(), 3u);
  EXPECT_EQ(std_of(out.answers[0].target), "alias.example.test");
  EXPECT_EQ(std_of(out.answers[1].name), "alias.example.test");
  EXPECT_EQ(out.answers[1].address, ip_from_text("127.0.0.9"));
  EXPECT_EQ(out.answers[1].ttl, 60u);
  EXPECT_EQ(out.answers[2].port, 5070);
  EXPECT_EQ(std_of(out.answers[2].target), "example.test");
}

TEST(dns_message, naptr_and_negative_answer) {
  std::string naptr = u16(10) + u16(50) + label("s") + label("SIP+D2U") +
                      label("") + label("_sip") + label("_udp") + "\xc0\x11";
  std::string m = header(1) + question(35) + record("\xc0\x0c", 35, 60, naptr);
  dns_message out;
  ASSERT_TRUE(dns_parse(bytes(m), out));
  ASSERT_EQ(out.answers.size(), 1u);
  const dns_record& r = out.answers[0];
  EXPECT_EQ(r.order, 10);
  EXPECT_EQ(r.preference, 50);
  EXPECT_EQ(std_of(r.flags), "s");
  EXPECT_EQ(std_of(r.service), "SIP+D2U");
  EXPECT_EQ(std_of(r.regexp), "");
  EXPECT_EQ(std_of(r.target), "_sip._udp.example.test");

  // NXDOMAIN with a SOA in the authority section.
  std::string soa = label("ns") + "\xc0\x11" + label("root") + "\xc0\x11" +
                    u32(1) + u32(2) + u32(3) + u32(4) + u32(15);
  std::string n =
      header(0, 1, 0x8183) + question(1) + record("\xc0\x11", 6, 30, soa);
  ASSERT_TRUE(dns_parse(bytes(n), out));
  EXPECT_EQ(out.rcode, 3);
  ASSERT_EQ(out.authority.size(), 1u);
  EXPECT_EQ(out.authority[0].soa_minimum, 15u);
}

TEST(dns_message, hostile_messages_are_refused) {
  std::string q = header(1) + question(1);
  std::string a4 = std::string("\x7f\x00\x00\x01", 4);
  struct row {
    const char* what;
    std::string message;
  } rows[] = {
      {"short header", std::string("\x12\x34\x81", 3)},
      {"pointer to itself",
       header(1) + question(1) + record("\xc0\x23", 1, 1, a4)},  // at offset 35
      {"forward pointer",
       header(1) + question(1) + record("\xc0\x7f", 1, 1, a4)},
      {"data overruns",
       q + "\xc0\x0c" + u16(1) + u16(1) + u32(1) + u16(40) + a4},
      {"label overruns", header(0) + std::string("\x3f") + "abc"},
      {"A of 3 bytes", q.substr(0) + record("\xc0\x0c", 1, 1, "abc")},
      {"reserved label type", header(0) + std::string("\x80") + "x" +
                                  std::string(1, 0) + u16(1) + u16(1)},
  };
  for (const row& r : rows) {
    dns_message out;
    EXPECT_FALSE(dns_parse(bytes(r.message), out)) << r.what;
  }
  // Two pointers that point at each other.
  std::string loop = header(0) + "\xc0\x0e" + "\xc0\x0c";
  int pos = 12;
  str name;
  EXPECT_FALSE(dns_read_name(bytes(loop), pos, name));
  // A name above 255 bytes made of many labels.
  std::string big = header(0);
  for (int i = 0; i < 5; ++i) big += label(std::string(60, 'a'));
  big += std::string(1, 0);
  pos = 12;
  EXPECT_FALSE(dns_read_name(bytes(big), pos, name));
}

TEST(dns_message, truncated_answer_keeps_what_fits) {
  std::string m =
      header(2, 0, 0x8380) + question(1) +
      record("\xc0\x0c", 1, 60, std::string("\x7f\x00\x00\x01", 4)) +
      "\xc0\x0c" + u16(1);  // second record cut
  dns_message out;
  ASSERT_TRUE(dns_parse(bytes(m), out));
  EXPECT_TRUE(out.truncated);
  EXPECT_EQ(out.answers.size(), 1u);
}

TEST(dns_message, type_names) {
  for (int t = dns_type_a; t <= dns_type_aaaa; ++t) {
    EXPECT_EQ(dns_type_from_name(dns_type_name(t)), t);
    EXPECT_EQ(dns_type_from_wire(dns_wire_type(t)), t);
  }
  EXPECT_EQ(dns_type_from_name("srv"), dns_type_srv);
  EXPECT_EQ(dns_type_from_name("MX"), -1);
  EXPECT_EQ(dns_type_from_wire(15), -1);
}
