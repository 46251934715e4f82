#include "sip/params.h"

#include <gtest/gtest.h>

#include "../support/text.h"
#include "sip/methods.h"
#include "sip/transport_name.h"

namespace {

TEST(params, param_value_is_quote_aware_trimmed_and_unquoted) {
  str cookies("a=1; Session=\"xyz\" ; b=2");
  EXPECT_EQ(s(param_value(cookies, str("session"), ';')), "xyz");
  EXPECT_EQ(s(param_value(cookies, str("b"), ';')), "2");
  EXPECT_TRUE(param_value(cookies, str("c"), ';').empty());
  str digest(
      "Digest username=\"a,b\", realm=\"r\", nonce=\"n;1\",uri=\"sip:x\"");
  EXPECT_EQ(s(param_value(digest.substr(7), str("username"), ',')), "a,b");
  EXPECT_EQ(s(param_value(digest.substr(7), str("nonce"), ',')), "n;1");
  EXPECT_EQ(s(param_value(digest.substr(7), str("URI"), ',')), "sip:x");
  EXPECT_EQ(s(param_value(str("x=\"a\\\"b\""), str("x"), ';')), "a\"b");
  EXPECT_EQ(
      s(param_value(str("boundary=\r\n\t abc \r\n"), str("boundary"), ';')),
      "abc");
}

TEST(params, header_param_of_via_and_address_values) {
  str via(
      "SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK1;rport=5062;received=1.2.3.4");
  EXPECT_EQ(s(header_param(via, str("rport"))), "5062");
  EXPECT_EQ(s(header_param(via, str("received"))), "1.2.3.4");
  EXPECT_TRUE(header_param(str("SIP/2.0/UDP h;rport"), str("rport")).empty());
  // A ";" inside the angle brackets is the URI's.
  EXPECT_EQ(s(header_param(str("<sip:a@b;tag=u>;tag=h"), str("tag"))), "h");
  EXPECT_EQ(s(header_param(str("\"a;tag=q\" <sip:a@b>;tag=h"), str("tag"))),
            "h");
}

TEST(params, sip_quote_escapes_the_bytes_outside_the_plain_ranges) {
  for (int c = 0; c < 256; ++c) {
    str one(char(c), 1);
    str q = sip_quote(one);
    if (c == '\r' || c == '\n') {
      EXPECT_EQ(s(q), "\" \"") << c;  // a line end cannot be quoted
      continue;
    }
    bool plain = c == 0x20 || c == 0x21 || (c >= 0x23 && c <= 0x5B) ||
                 (c >= 0x5D && c <= 0x7E) || c >= 0x80;
    ASSERT_EQ(q.length(), plain ? 3 : 4) << c;
    EXPECT_EQ(q[0], '"');
    if (!plain) {
      EXPECT_EQ(q[1], '\\') << c;
    }
    EXPECT_EQ(q[q.length() - 2], c);
    EXPECT_EQ(q[q.length() - 1], '"');
    EXPECT_TRUE(sip_unquote(q) == one) << c;
  }
  EXPECT_EQ(s(sip_quote(str("a\"b\\c"))), "\"a\\\"b\\\\c\"");
}

TEST(params, comma_lists_respect_quotes_and_brackets) {
  std::vector<str> v =
      sip_split_list(str("\"a, b\" <sip:x@y;p=1,2>, <sip:z@w>,, sip:q@r "));
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(s(v[0]), "\"a, b\" <sip:x@y;p=1,2>");
  EXPECT_EQ(s(v[1]), "<sip:z@w>");
  EXPECT_EQ(s(v[2]), "sip:q@r");
  EXPECT_FALSE(sip_list_balanced(str("\"a <sip:x@y>")));
  EXPECT_FALSE(sip_list_balanced(str("<sip:x@y")));
  EXPECT_TRUE(sip_list_balanced(str("\"a\\\"\" <sip:x@y>")));
}

TEST(params, transport_names_and_codes) {
  EXPECT_EQ(s(transport_name(1)), "udp");
  EXPECT_EQ(s(transport_name(2)), "tcp");
  EXPECT_EQ(s(transport_name(3)), "tls");
  for (int code : {0, 4, -1, 100})
    EXPECT_TRUE(transport_name(code).empty()) << code;
  EXPECT_EQ(transport_from_name(str("udp")), 1);
  EXPECT_EQ(transport_from_name(str("TCP")), 2);
  EXPECT_EQ(transport_from_name(str("tls")), 3);
  EXPECT_EQ(transport_from_name(str("sctp")), 0);
  EXPECT_EQ(transport_from_name(str::null), 0);
}

TEST(params, method_texts) {
  EXPECT_EQ(s(m_discover), "DISCOVER");
  EXPECT_EQ(s(m_log), "LOG");
  EXPECT_EQ(s(m_ping), "PING");
  EXPECT_EQ(s(m_invite), "INVITE");
  EXPECT_EQ(s(c_bad_request), "Bad Request");
}

}  // namespace
