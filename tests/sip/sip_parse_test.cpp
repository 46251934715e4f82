#include <gtest/gtest.h>

#include "../support/text.h"
#include "fixture.h"
#include "sip/sip_packet.h"

namespace {

sip_parse_result parse_fixture(const char* name, sip_packet& m,
                               str* error = nullptr) {
  return m.parse(fixture(std::string("rfc4475/") + name + ".sip"), error);
}

// RFC 4475 section 3.1.2: outcome per message (see the fixtures' README).
TEST(sip_parse, invalid_torture_messages) {
  struct {
    const char* name;
    sip_parse_result result;
  } cases[] = {
      {"badinv01", sip_parse_bad},   {"clerr", sip_parse_bad},
      {"ncl", sip_parse_bad},        {"scalar02", sip_parse_bad},
      {"scalarlg", sip_parse_bad},   {"quotbal", sip_parse_bad},
      {"ltgtruri", sip_parse_bad},   {"lwsruri", sip_parse_bad},
      {"lwsstart", sip_parse_ok},    {"trws", sip_parse_ok},
      {"escruri", sip_parse_ok},     {"baddate", sip_parse_ok},
      {"regbadct", sip_parse_bad},   {"badaspec", sip_parse_ok},
      {"baddn", sip_parse_bad},      {"badvers", sip_parse_bad},
      {"mismatch01", sip_parse_bad}, {"mismatch02", sip_parse_bad},
      {"bigcode", sip_parse_drop},
  };
  for (const auto& c : cases) {
    sip_packet m;
    str error;
    EXPECT_EQ(parse_fixture(c.name, m, &error), c.result)
        << c.name << ": " << s(error);
    if (c.result == sip_parse_bad) {
      // Enough was read to answer.
      EXPECT_FALSE(m.vias.empty()) << c.name;
      EXPECT_FALSE(m.call_id.empty()) << c.name;
      EXPECT_FALSE(error.empty()) << c.name;
    }
  }
}

TEST(sip_parse, valid_torture_messages) {
  const char* valid[] = {"wsinv",   "intmeth",    "esc01",   "escnull",
                         "esc02",   "lwsdisp",    "longreq", "dblreq",
                         "semiuri", "transports", "mpart01", "unreason",
                         "noreason"};
  for (const char* name : valid) {
    sip_packet m;
    str error;
    EXPECT_EQ(parse_fixture(name, m, &error), sip_parse_ok)
        << name << ": " << s(error);
  }
}

TEST(sip_parse, wsinv_fields) {
  sip_packet m;
  ASSERT_EQ(parse_fixture("wsinv", m), sip_parse_ok);
  EXPECT_TRUE(m.request);
  EXPECT_EQ(s(m.method), "INVITE");
  EXPECT_EQ(s(m.request_uri.to_string()),
            "sip:vivekg@chair-dnrc.example.com;unknownparam");
  EXPECT_EQ(s(m.to.get_uri().to_string()), "sip:vivekg@chair-dnrc.example.com");
  EXPECT_EQ(s(m.to.tag()), "1918181833n");
  EXPECT_EQ(s(m.from.display_name()), "J Rosenberg \\\"");
  EXPECT_EQ(s(m.from.tag()), "98asjd8");
  EXPECT_EQ(m.max_forwards, 68);
  EXPECT_EQ(s(m.call_id), "wsinv.ndaksdj@192.0.2.1");
  EXPECT_EQ(m.cseq, 9u);
  EXPECT_EQ(s(m.cseq_method), "INVITE");
  ASSERT_EQ(m.vias.size(), 3u);
  EXPECT_EQ(s(m.vias[0]), "SIP  /   2.0 /UDP 192.0.2.2;branch=390skdjuw");
  EXPECT_EQ(s(m.vias[2]),
            "SIP  /    2.0   / UDP  192.168.255.111   ; branch= z9hG4bK30239");
  ASSERT_EQ(m.routes.size(), 1u);
  EXPECT_TRUE(m.routes[0].get_uri().has_param(str("lr")));
  ASSERT_EQ(m.contacts.size(), 1u);
  EXPECT_EQ(s(m.contacts[0].display_name()), "Quoted string \"\"");
  EXPECT_EQ(s(m.contacts[0].param(str("newparam"))), "newvalue");
  EXPECT_EQ(s(m.contacts[0].param(str("q"))), "0.33");
  EXPECT_TRUE(m.contacts[0].has_param(str("secondparam")));
  EXPECT_EQ(s(m.get_header(str("Subject"), str("s"))), "");
  EXPECT_TRUE(m.has_header(str("Subject"), str("s")));
  EXPECT_EQ(s(m.get_header(str("newfangledheader"))),
            "newfangled value continued newfangled value");
  EXPECT_EQ(s(m.get_header(str("UnknownHeaderWithUnusualValue"))), ";;,,;;,;");
  ASSERT_EQ(m.sdps().size(), 1u);
  EXPECT_EQ(m.sdps()[0].media.size(), 2u);
  EXPECT_TRUE(m.bodies().empty());
}

TEST(sip_parse, torture_field_values) {
  sip_packet m;
  ASSERT_EQ(parse_fixture("intmeth", m), sip_parse_ok);
  EXPECT_EQ(s(m.method), "!interesting-Method0123456789_*+`.%indeed'~");
  EXPECT_EQ(s(m.cseq_method), s(m.method));
  EXPECT_EQ(s(m.from.tag()), "_token~1'+`*%!-.");
  // "BEL:\<07> NUL:\<00> DEL:\<7F>" unescaped.
  ASSERT_EQ(m.to.display_name().length(), 17);
  EXPECT_EQ(m.to.display_name()[4], 7);
  EXPECT_EQ(m.to.display_name()[10], 0);
  EXPECT_EQ(m.to.display_name()[16], 0x7f);
  EXPECT_EQ(m.headers.size(), 1u);

  ASSERT_EQ(parse_fixture("esc01", m), sip_parse_ok);
  EXPECT_EQ(s(m.request_uri.user()), "sips%3Auser%40example.com");
  EXPECT_EQ(s(m.call_id), "esc01.239409asdfakjkn23onasd0-3234");
  EXPECT_EQ(m.sdps().size(), 1u);  // "C:" is Content-Type
  EXPECT_EQ(s(m.contacts[0].get_uri().user()), "cal%6Cer");

  ASSERT_EQ(parse_fixture("esc02", m), sip_parse_ok);
  EXPECT_EQ(s(m.method), "RE%47IST%45R");
  EXPECT_EQ(m.contacts.size(), 2u);  // C%6Fntact is another header
  EXPECT_EQ(s(m.get_header(str("C%6Fntact"))),
            "<sip:alias2@host2.example.com>");
  EXPECT_EQ(s(m.from.display_name()), "%Z%45");

  ASSERT_EQ(parse_fixture("lwsdisp", m), sip_parse_ok);
  EXPECT_EQ(s(m.from.display_name()), "caller");
  EXPECT_EQ(s(m.from.tag()), "323");

  ASSERT_EQ(parse_fixture("longreq", m), sip_parse_ok);
  EXPECT_EQ(m.vias.size(), 34u);
  EXPECT_EQ(s(m.to.get_uri().port()), "6000");
  EXPECT_EQ(m.from.tag().length(), 2 + 150 + 3);

  ASSERT_EQ(parse_fixture("dblreq", m), sip_parse_ok);
  EXPECT_EQ(s(m.method), "REGISTER");
  EXPECT_TRUE(m.sdps().empty() && m.bodies().empty());

  ASSERT_EQ(parse_fixture("semiuri", m), sip_parse_ok);
  EXPECT_EQ(s(m.request_uri.user()), "user;par=u%40example.net");
  EXPECT_EQ(m.get_header_values(str("Accept"), str::null, true).size(), 6u);

  ASSERT_EQ(parse_fixture("transports", m), sip_parse_ok);
  ASSERT_EQ(m.vias.size(), 5u);
  EXPECT_EQ(s(m.vias[3]),
            "SIP/2.0/UNKNOWN t4.example.com;branch=z9hG4bKasd0f3en");
  EXPECT_EQ(s(m.call_id), "transports.kijh4akdnaqjkwendsasfdj");

  ASSERT_EQ(parse_fixture("mpart01", m), sip_parse_ok);
  ASSERT_EQ(m.bodies().size(), 2u);
  EXPECT_EQ(s(m.bodies()[0].type), "text/plain");
  EXPECT_EQ(s(m.bodies()[0].text), "Hello");
  EXPECT_EQ(s(m.bodies()[1].type), "application/octet-stream");
  EXPECT_EQ(m.bodies()[1].text.length(), 104);

  ASSERT_EQ(parse_fixture("unreason", m), sip_parse_ok);
  EXPECT_FALSE(m.request);
  EXPECT_EQ(m.code, 200);
  EXPECT_EQ(s(m.reason).substr(0, 14), "= 2**3 * 5**2 ");

  ASSERT_EQ(parse_fixture("noreason", m), sip_parse_ok);
  EXPECT_EQ(m.code, 100);
  EXPECT_EQ(s(m.reason), "");

  ASSERT_EQ(parse_fixture("escnull", m), sip_parse_ok);
  EXPECT_EQ(s(m.to.get_uri().user()), "null-%00-null");
  EXPECT_EQ(m.contacts.size(), 2u);
}

TEST(sip_parse, compact_names_folding_and_line_ends) {
  sip_packet m;
  str text(
      "BYE sip:a@b SIP/2.0\n"
      "v: SIP/2.0/UDP h1;branch=z9hG4bK1, SIP/2.0/TCP h2\n"
      "V: SIP/2.0/UDP h3\n"
      "f: <sip:x@y>;tag=1\n"
      "t: <sip:a@b>\n"
      "i: x\n"
      "CSeq: 5\n"
      "  BYE\n"
      "k: a, b\n"
      "Supported: c\n"
      "m: <sip:1@2>, \"q, r\" <sip:3@4>\n"
      "l: 0\n"
      "\n");
  ASSERT_EQ(m.parse(text), sip_parse_ok);
  EXPECT_EQ(m.vias.size(), 3u);
  EXPECT_EQ(s(m.call_id), "x");
  EXPECT_EQ(m.cseq, 5u);
  EXPECT_EQ(s(m.cseq_method), "BYE");
  EXPECT_EQ(m.contacts.size(), 2u);
  EXPECT_EQ(s(m.contacts[1].display_name()), "q, r");
  EXPECT_EQ(s(m.get_header(str("Supported"), str("k"))), "a, b");
  std::vector<str> v = m.get_header_values(str("Supported"), str("k"), true);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(s(v[0]), "a");
  EXPECT_EQ(s(v[1]), "b");
  EXPECT_EQ(s(v[2]), "c");
  EXPECT_EQ(m.get_header_values(str("Supported"), str("k"), false).size(), 2u);
}

TEST(sip_parse, malformed_messages) {
  const char* head =
      "Via: SIP/2.0/UDP h;branch=z9hG4bK1\r\nFrom: <sip:a@b>;tag=1\r\nTo: "
      "<sip:c@d>\r\n"
      "Call-ID: k\r\nCSeq: 1 OPTIONS\r\n";
  struct {
    std::string text;
    sip_parse_result result;
  } cases[] = {
      {"", sip_parse_drop},
      {"\r\n\r\n", sip_parse_drop},
      {"garbage", sip_parse_drop},
      {"OPTIONS sip:a@b SIP/2.0\r\nFrom: <sip:a@b>\r\nTo: <sip:a@b>\r\nCSeq: 1 "
       "OPTIONS\r\n\r\n",
       sip_parse_drop},
      {"OPTIONS sip:a@b SIP/2.0\r\n" + std::string(head) +
           "Content-Length: 5\r\n\r\nabc",
       sip_parse_bad},
      {"OPTIONS sip:a@b SIP/2.0\r\n" + std::string(head) +
           "Content-Length: 1\r\nl: 2\r\n\r\nab",
       sip_parse_bad},
      {"OPTIONS sip:a@b SIP/2.0\r\n" + std::string(head) +
           "Bad Name: x\r\n\r\n",
       sip_parse_bad},
      {"OPTIONS sip:a@b SIP/2.0\r\n" + std::string(head) +
           "Call-ID: again\r\n\r\n",
       sip_parse_bad},
      {"OPTIONS sip:a@b SIP/2.0\r\n" + std::string(head) +
           "Max-Forwards: 256\r\n\r\n",
       sip_parse_bad},
      {"OPTIONS sip:a@b SIP/2.0\r\nVia: SIP/2.0/UDP h;branch=z9hG4bK1\r\n"
       "From: <sip:a@b>;tag=1\r\nTo: <sip:c@d>\r\nCall-ID: k#own1\r\n"
       "CSeq: 1 OPTIONS\r\n\r\n",
       sip_parse_bad},
      {"OPTIONS sip:a@b SIP/2.0\r\n" + std::string(head) +
           "Contact: <sip:x@y\r\n\r\n",
       sip_parse_bad},
      {"OPTIONS sip:a@b SIP/2.0\r\n" + std::string(head) +
           "no colon here\r\n\r\n",
       sip_parse_bad},
      {"OPTIONS sip:a@b SIP/2.0\r\n" + std::string(head) + "\r\n",
       sip_parse_ok},
      {"SIP/2.0 99 Low\r\n" + std::string(head) + "\r\n", sip_parse_drop},
      {"SIP/3.0 200 OK\r\n" + std::string(head) + "\r\n", sip_parse_drop},
      {"SIP/2.0 200 OK\r\n" + std::string(head) + "\r\n", sip_parse_ok},
  };
  for (const auto& c : cases) {
    sip_packet m;
    EXPECT_EQ(m.parse(str(c.text.data(), int(c.text.size()))), c.result)
        << c.text;
  }
}

TEST(sip_parse, body_without_content_length_is_empty) {
  sip_packet m;
  str text(
      "MESSAGE sip:a@b SIP/2.0\r\nVia: SIP/2.0/UDP h\r\nFrom: "
      "<sip:a@b>;tag=1\r\nTo: <sip:c@d>\r\n"
      "Call-ID: k\r\nCSeq: 1 MESSAGE\r\nContent-Type: text/plain\r\n\r\nhello");
  ASSERT_EQ(m.parse(text), sip_parse_ok);
  EXPECT_TRUE(m.bodies().empty());
}

}  // namespace
