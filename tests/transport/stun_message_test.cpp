#include "transport/stun_message.h"

#include <gtest/gtest.h>

#include "net_fixture.h"

namespace {

bool alnum_lower(const str& s) {
  for (int i = 0; i < s.length(); ++i) {
    char c = char(s[i]);
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

str cookie_id(const char* rest12) {
  return str(char(0x21), char(0x12), char(0xA4), char(0x42)) + str(rest12);
}

}  // namespace

TEST(stun_message, binding_request_layout_and_parse_back) {
  stun_message m(stun_binding_request, str::null);
  str bytes = m.to_bytes();
  ASSERT_EQ(bytes.length(), 28);
  EXPECT_EQ(bytes.get_u16_be(0), 0x0001);
  EXPECT_EQ(bytes.get_u16_be(2), 8);
  str id = bytes.substr(4, 16);
  EXPECT_EQ(id.length(), 16);
  EXPECT_TRUE(alnum_lower(id)) << std_of(id);
  EXPECT_EQ(bytes.get_u16_be(20), stun_attr_change_request);
  EXPECT_EQ(bytes.get_u16_be(22), 4);
  EXPECT_EQ(std_of(bytes.substr(24)), std::string(4, '\0'));

  stun_message back(bytes);
  EXPECT_TRUE(back.valid);
  EXPECT_EQ(back.type, stun_binding_request);
  EXPECT_EQ(back.transaction_id, id);
  ASSERT_EQ(back.attributes.size(), 1u);
  EXPECT_EQ(back.attribute(stun_attr_change_request).length(), 4);
  // Fresh ids each time.
  EXPECT_NE(stun_message(1, str::null).transaction_id, id);
}

TEST(stun_message, malformed_messages_are_not_valid) {
  str good = stun_message(1, "0123456789abcdef").to_bytes();
  struct row {
    const char* what;
    str bytes;
  } rows[] = {
      {"short", good.left(19)},
      {"length past the end", good.left(26)},
      {"attribute past the length",
       good.left(2) + str(char(0), char(6)) + good.substr(4, 16) +
           str(char(0), char(1), char(0), char(9)) + str(char(0), 2)},
  };
  for (const row& r : rows) EXPECT_FALSE(stun_message(r.bytes).valid) << r.what;
}

TEST(stun_message, address_attributes) {
  struct row {
    const char* address;
    int port;
  } rows[] = {{"127.0.0.1", 40001}, {"203.0.113.9", 5060}, {"2001:db8::7", 1}};
  str id = cookie_id("abcdefghijkl");
  for (const row& r : rows) {
    ip_port a = endpoint(r.address, r.port), back;
    ASSERT_TRUE(stun_decode_address(stun_encode_address(a), back));
    EXPECT_EQ(back, a) << r.address;
    str x = stun_encode_xor_address(a, id);
    EXPECT_NE(x, stun_encode_address(a));
    ASSERT_TRUE(stun_decode_xor_address(x, id, back));
    EXPECT_EQ(back, a) << r.address;
  }
  // RFC 5389: the port is XORed with the top of the cookie.
  str x = stun_encode_xor_address(endpoint("127.0.0.1", 0x2112 ^ 0x1234), id);
  EXPECT_EQ(x.get_u16_be(2), 0x1234);
  ip_port out;
  EXPECT_FALSE(stun_decode_address(str("\x00\x03\x00\x01", 4), out));
}

TEST(stun_message, binding_answers_by_layout) {
  ip_port source = endpoint("127.0.0.1", 40001);
  // RFC 5389: XOR-MAPPED-ADDRESS and MAPPED-ADDRESS, same id.
  stun_message req5389(stun_binding_request, cookie_id("123456789012"));
  req5389.attributes.clear();
  stun_message a(stun_binding_answer(req5389.to_bytes(), source));
  ASSERT_TRUE(a.valid);
  EXPECT_EQ(a.type, stun_binding_response);
  EXPECT_EQ(a.transaction_id, req5389.transaction_id);
  ip_port got;
  ASSERT_TRUE(stun_decode_xor_address(a.attribute(stun_attr_xor_mapped_address),
                                      a.transaction_id, got));
  EXPECT_EQ(got, source);
  ASSERT_TRUE(stun_decode_address(a.attribute(stun_attr_mapped_address), got));
  EXPECT_EQ(got, source);
  // RFC 3489: MAPPED-ADDRESS only.
  stun_message req3489(stun_binding_request, "0123456789abcdef");
  stun_message b(stun_binding_answer(req3489.to_bytes(), source));
  EXPECT_EQ(b.transaction_id, req3489.transaction_id);
  EXPECT_TRUE(b.attribute(stun_attr_xor_mapped_address).empty());
  ASSERT_TRUE(stun_decode_address(b.attribute(stun_attr_mapped_address), got));
  EXPECT_EQ(got, source);
  // Not a request: no answer.
  stun_message resp(stun_binding_response, "0123456789abcdef");
  EXPECT_TRUE(stun_binding_answer(resp.to_bytes(), source).empty());
  EXPECT_TRUE(stun_binding_answer(str("\x00\x01\x00\x00", 4), source).empty());
}

TEST(stun_message, stun_datagrams_by_first_byte) {
  EXPECT_TRUE(is_stun_datagram(str("\x00\x01\x00\x00\x21\x12\xa4\x42", 8)));
  EXPECT_TRUE(is_stun_datagram(str("\x01\x01\x00\x00\x00\x00\x00\x00", 8)));
  EXPECT_FALSE(is_stun_datagram(str("\x00\x01\x00\x00\x00\x00\x00", 7)));
  EXPECT_FALSE(is_stun_datagram("OPTIONS sip:x SIP/2.0"));
  EXPECT_FALSE(is_stun_datagram("\r\n\r\n\r\n\r\n"));
}
