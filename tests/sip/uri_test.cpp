#include "sip/uri.h"

#include <gtest/gtest.h>

#include "../support/text.h"

namespace {

TEST(uri, parts_of_a_full_sip_uri) {
  uri u(str("sip:alice@Example.COM:5070;transport=TCP;lr?Subject=hi%20there"));
  EXPECT_EQ(s(u.scheme()), "sip");
  EXPECT_EQ(s(u.user()), "alice");
  EXPECT_EQ(s(u.host()), "example.com");
  EXPECT_EQ(s(u.port()), "5070");
  EXPECT_EQ(s(u.param(str("TRANSPORT"))), "TCP");
  EXPECT_TRUE(u.has_param(str("lr")));
  EXPECT_FALSE(u.has_param(str("maddr")));
  EXPECT_EQ(s(u.header(str("subject"))), "hi there");
  EXPECT_EQ(s(u.to_string()),
            "sip:alice@Example.COM:5070;transport=TCP;lr?Subject=hi%20there");
}

TEST(uri, user_parts_of_torture_request_uris) {
  struct {
    const char* text;
    const char* user;
    const char* password;
    const char* host;
  } cases[] = {
      // esc01: the user is "sips:user@example.com" once unescaped.
      {"sip:sips%3Auser%40example.com@example.net", "sips%3Auser%40example.com",
       "", "example.net"},
      // semiuri: ";" belongs to the user part.
      {"sip:user;par=u%40example.net@example.com", "user;par=u%40example.net",
       "", "example.com"},
      // escnull: an escaped NUL stays escaped.
      {"sip:null-%00-null@example.com", "null-%00-null", "", "example.com"},
      // intmeth: "?" and ";" inside the user part, a password after ":".
      {"sip:1_unusual.URI~(to-be!sure)&isn't+it$/crazy?,/"
       ";;*:&it+has=1,weird!*pas$wo~d_too.(doesn't-it)@example.com",
       "1_unusual.URI~(to-be!sure)&isn't+it$/crazy?,/;;*",
       "&it+has=1,weird!*pas$wo~d_too.(doesn't-it)", "example.com"},
      {"sip:[2001:DB8::1]:5061;transport=tls", "", "", "[2001:db8::1]"},
      {"sips:bob@biloxi.com", "bob", "", "biloxi.com"},
  };
  for (const auto& c : cases) {
    uri u{str(c.text)};
    EXPECT_EQ(s(u.user()), c.user) << c.text;
    EXPECT_EQ(s(u.password()), c.password) << c.text;
    EXPECT_EQ(s(u.host()), c.host) << c.text;
    EXPECT_TRUE(u.valid()) << c.text;
  }
  EXPECT_EQ(s(uri_unescape(
                uri(str("sip:sips%3Auser%40example.com@example.net")).user())),
            "sips:user@example.com");
  str nul = uri_unescape(uri(str("sip:null-%00-null@example.com")).user());
  ASSERT_EQ(nul.length(), 11);
  EXPECT_EQ(nul[5], 0);
}

TEST(uri, tel_uri_has_a_number_and_parameters) {
  uri u(str("tel:+1-201-555-0123;phone-context=example.com"));
  EXPECT_TRUE(u.is_tel());
  EXPECT_EQ(s(u.user()), "+1-201-555-0123");
  EXPECT_EQ(s(u.host()), "");
  EXPECT_EQ(s(u.param(str("phone-context"))), "example.com");
  EXPECT_TRUE(u == uri(str("tel:+1.201.555.0123;phone-context=example.com")));
}

TEST(uri, placeholders_are_kept) {
  uri u(str("sip:{x-pre-adr}:{x-pre-port};transport={x-pre-trans}"));
  EXPECT_EQ(s(u.host()), "{x-pre-adr}");
  EXPECT_EQ(s(u.port()), "{x-pre-port}");
  EXPECT_EQ(s(u.param(str("transport"))), "{x-pre-trans}");
  EXPECT_EQ(s(u.to_string()),
            "sip:{x-pre-adr}:{x-pre-port};transport={x-pre-trans}");
  // Built from its parts it reads the same.
  uri b;
  b.set_scheme(str("sip"));
  b.set_host(str("{x-pre-adr}"));
  b.set_port(str("{x-pre-port}"));
  b.set_param(str("transport"), str("{x-pre-trans}"));
  EXPECT_EQ(s(b.to_string()),
            "sip:{x-pre-adr}:{x-pre-port};transport={x-pre-trans}");
}

TEST(uri, setters_rebuild_and_unchanged_text_stays_as_written) {
  uri u(str("SIP:Bob@Host.Example.com;LR"));
  EXPECT_EQ(s(u.to_string()), "SIP:Bob@Host.Example.com;LR");
  u.set_user(str("carol"));
  EXPECT_EQ(s(u.to_string()), "sip:carol@host.example.com;LR");
  u.set_port(5080);
  u.set_param(str("transport"), str("tcp"));
  u.set_param(str("lr"), str::null);
  EXPECT_EQ(s(u.to_string()),
            "sip:carol@host.example.com:5080;LR;transport=tcp");
  u.remove_param(str("lr"));
  u.set_port(0);
  EXPECT_EQ(s(u.to_string()), "sip:carol@host.example.com;transport=tcp");
}

TEST(uri, set_user_escapes_what_the_user_syntax_forbids) {
  uri u;
  u.set_scheme(str("sip"));
  u.set_user(str("John Doe<1>"));
  u.set_host(str("example.com"));
  EXPECT_EQ(s(u.to_string()), "sip:John%20Doe%3C1%3E@example.com");
  // Existing escapes and allowed marks stay, so set_user(user()) changes
  // nothing.
  u.set_user(str("a%20b;c=d+1"));
  EXPECT_EQ(s(u.user()), "a%20b;c=d+1");
  uri v(str("sip:100@example.com"));
  v.set_user(v.user());
  EXPECT_EQ(s(v.to_string()), "sip:100@example.com");
}

TEST(uri, headers_can_be_cleared) {
  uri u(
      str("sip:bob@example.com?Replaces=abc%40host%3Bto-tag%3D1%3Bfrom-tag%3D2&"
          "X=1"));
  EXPECT_EQ(s(u.header(str("replaces"))), "abc@host;to-tag=1;from-tag=2");
  u.clear_headers();
  EXPECT_EQ(s(u.to_string()), "sip:bob@example.com");
  u.clear();
  EXPECT_TRUE(u.empty());
  EXPECT_EQ(s(u.to_string()), "");
}

// RFC 3261 section 19.1.4.
TEST(uri, comparison_follows_rfc3261) {
  struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"sip:%61lice@atlanta.com;transport=TCP",
       "sip:alice@AtLanTa.CoM;Transport=tcp", true},
      {"sip:carol@chicago.com", "sip:carol@chicago.com;newparam=5", true},
      {"sip:carol@chicago.com", "sip:carol@chicago.com;security=on", true},
      {"sip:carol@chicago.com;newparam=5", "sip:carol@chicago.com;security=on",
       true},
      {"sip:biloxi.com;transport=tcp;method=REGISTER?to=sip:bob%40biloxi.com",
       "sip:biloxi.com;method=REGISTER;transport=tcp?to=sip:bob%40biloxi.com",
       true},
      {"sip:alice@atlanta.com?subject=project%20x&priority=urgent",
       "sip:alice@atlanta.com?priority=urgent&subject=project%20x", true},
      {"SIP:ALICE@AtLanTa.CoM;Transport=udp",
       "sip:alice@AtLanTa.CoM;Transport=UDP", false},
      {"sip:bob@biloxi.com", "sip:bob@biloxi.com:5060", false},
      {"sip:bob@biloxi.com", "sip:bob@biloxi.com;transport=udp", false},
      {"sip:bob@biloxi.com", "sip:bob@biloxi.com:6000;transport=tcp", false},
      {"sip:carol@chicago.com", "sip:carol@chicago.com?Subject=next%20meeting",
       false},
      {"sip:bob@phone21.boxesbybob.com", "sip:bob@192.0.2.4", false},
      {"sip:carol@chicago.com;security=on",
       "sip:carol@chicago.com;security=off", false},
      {"sip:alice@atlanta.com", "sips:alice@atlanta.com", false},
      {"sip:alice:secret@atlanta.com", "sip:alice@atlanta.com", false},
  };
  for (const auto& c : cases) {
    uri a{str(c.a)}, b{str(c.b)};
    EXPECT_EQ(a == b, c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(b == a, c.equal) << c.b << " vs " << c.a;
  }
}

TEST(uri, malformed_texts_are_not_valid) {
  for (const char* text : {"", "alice@example.com", "sip:", "sip:bob@",
                           "sip:a b@host", "sip:bob@host:50x0", "sip:@host"}) {
    EXPECT_FALSE(uri(str(text)).valid()) << text;
  }
}

}  // namespace

namespace {

TEST(uri, built_from_parts) {
  uri u;
  u.set_host(str("2001:DB8::5"));
  u.set_port(5060);
  EXPECT_EQ(std::string(u.to_string().data(), u.to_string().length()),
            "sip:[2001:db8::5]:5060");
  uri w;
  w.set_scheme(str("sip"));
  w.set_user(str("alice"));
  w.set_host(str("example.com"));
  EXPECT_EQ(std::string(w.to_string().data(), w.to_string().length()),
            "sip:alice@example.com");
}

}  // namespace

namespace {

TEST(uri, unescape) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"abc", "abc"},     {"%41%42c", "ABc"}, {"a%2", "a%2"},
               {"%zz%4", "%zz%4"}, {"x%20", "x "},     {"%", "%"}};
  for (const auto& c : cases)
    EXPECT_EQ(std::string(uri_unescape(str(c.in)).data(),
                          uri_unescape(str(c.in)).length()),
              c.out)
        << c.in;
}

}  // namespace
