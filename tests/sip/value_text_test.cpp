// Text written from changed values: what a setter stores must not end a
// header line, close an address early or leave invalid quoting.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../support/text.h"
#include "fixture.h"
#include "sip/name_addr.h"
#include "sip/params.h"
#include "sip/uri.h"

namespace {

bool has_line_end(const std::string& t) {
  return t.find_first_of("\r\n") != std::string::npos;
}

// RFC 3261 section 25.1 quoted-string:
//   DQUOTE *(qdtext / quoted-pair) DQUOTE
//   qdtext      = LWS / %x21 / %x23-5B / %x5D-7E / UTF8-NONASCII
//   quoted-pair = "\" (%x00-09 / %x0B-0C / %x0E-7F)
// (LWS here only blanks and tabs: a line end inside is never sent.)
bool is_quoted_string(const std::string& t) {
  if (t.size() < 2 || t.front() != '"' || t.back() != '"') return false;
  for (size_t i = 1; i + 1 < t.size(); ++i) {
    unsigned char c = (unsigned char)t[i];
    if (c == '\\') {
      if (i + 2 >= t.size()) return false;
      unsigned char e = (unsigned char)t[++i];
      if (e == 0x0A || e == 0x0D || e > 0x7F) return false;
      continue;
    }
    bool qdtext = c == ' ' || c == '\t' || c == 0x21 ||
                  (c >= 0x23 && c <= 0x5B) || (c >= 0x5D && c <= 0x7E) ||
                  c >= 0x80;
    if (!qdtext) return false;
  }
  return true;
}

// sip_quote writes a valid quoted string: no line end, UTF-8 plain.
TEST(value_text, sip_quote_writes_a_valid_quoted_string_without_line_ends) {
  for (int c = 0; c < 256; ++c) {
    std::string q = s(sip_quote(str(char(c), 1)));
    EXPECT_TRUE(is_quoted_string(q)) << "byte " << c << ": " << q;
    EXPECT_FALSE(has_line_end(q)) << "byte " << c;
  }
  EXPECT_EQ(s(sip_quote(str("J\xc3\xbcrgen M\xc3\xbcller"))),
            "\"J\xc3\xbcrgen M\xc3\xbcller\"");
  EXPECT_EQ(s(sip_quote(str("a\"b\\c"))), "\"a\\\"b\\\\c\"");
  std::string inj = s(sip_quote(str("x\r\nInjected: 1")));
  EXPECT_FALSE(has_line_end(inj)) << inj;
  EXPECT_TRUE(is_quoted_string(inj)) << inj;
}

// A display name's line end does not reach the text of the value.
TEST(value_text, display_name_with_line_end_cannot_add_a_header) {
  name_addr a(uri(str("sip:100@pbx.example.com")));
  a.set_display_name(str("x\r\nInjected: 1"));
  a.set_tag(str("t1"));
  std::string out = s(a.to_string());
  EXPECT_FALSE(has_line_end(out)) << out;
  name_addr back{str(out.data(), int(out.size()))};
  EXPECT_TRUE(back.valid()) << out;
  EXPECT_EQ(s(back.tag()), "t1");
  EXPECT_EQ(s(back.get_uri().to_string()), "sip:100@pbx.example.com");
}

// What a setter stores cannot end the line, close the angle brackets early
// or add parameters or a second address ("evil.com>\r\nX: y").
TEST(value_text, setters_cannot_change_the_shape_of_the_written_address) {
  struct setter {
    const char* what;
    std::function<void(name_addr&)> apply;
  };
  const setter cases[] = {
      {"uri host",
       [](name_addr& a) { a.get_uri().set_host(str("evil.com>\r\nX: y")); }},
      {"uri host comma",
       [](name_addr& a) {
         a.get_uri().set_host(str("evil.com>, <sip:x@evil.com"));
       }},
      {"uri host params",
       [](name_addr& a) { a.get_uri().set_host(str("evil.com>;expires=0")); }},
      {"uri password",
       [](name_addr& a) { a.get_uri().set_password(str("pw>\r\nX: y")); }},
      {"uri port",
       [](name_addr& a) { a.get_uri().set_port(str("5060>\r\nX: y")); }},
      {"uri param",
       [](name_addr& a) {
         a.get_uri().set_param(str("transport"), str("udp>;q=1"));
       }},
      {"address param",
       [](name_addr& a) { a.set_param(str("expires"), str("60\r\nX: y")); }},
      {"address param comma",
       [](name_addr& a) {
         a.set_param(str("expires"), str("60, <sip:x@evil.com>"));
       }},
      {"tag", [](name_addr& a) { a.set_tag(str("t1\r\nX: y")); }},
  };
  for (const setter& c : cases) {
    name_addr a(str("\"A\" <sip:100@pbx.example.com>"));
    c.apply(a);
    std::string out = s(a.to_string());
    EXPECT_FALSE(has_line_end(out)) << c.what << ": " << out;
    // Read back it is one address whose parameters are the ones set.
    str text(out.data(), int(out.size()));
    name_addr back(text);
    EXPECT_TRUE(back.valid()) << c.what << ": " << out;
    EXPECT_EQ(back.params().size(), a.params().size()) << c.what << ": " << out;
    EXPECT_EQ(sip_split_list(text).size(), 1u) << c.what << ": " << out;
  }
}

// A change to a value that cannot be read writes no mangled text.
TEST(value_text, change_to_an_unreadable_address_writes_no_mangled_text) {
  for (const char* text :
       {"garbage <<>>", "\"x\" <sip:a@b>>", "<sip:a@b> junk"}) {
    name_addr a{str(text)};
    ASSERT_FALSE(a.valid()) << text;
    a.set_tag(str("t"));
    std::string out = s(a.to_string());
    name_addr back{str(out.data(), int(out.size()))};
    EXPECT_EQ(a.valid(), back.valid()) << text << " -> " << out;
    EXPECT_TRUE(out == text || back.valid()) << text << " -> " << out;
  }
}

// set_user escapes, and a display name of plain text is written readably.
TEST(value_text, user_is_escaped_and_plain_names_stay_readable) {
  name_addr a(str("<sip:100@pbx.example.com>"));
  a.get_uri().set_user(str("x>\r\n, <sip:y@z"));
  a.set_display_name(str("Front Desk"));
  std::string out = s(a.to_string());
  EXPECT_FALSE(has_line_end(out)) << out;
  name_addr back{str(out.data(), int(out.size()))};
  ASSERT_TRUE(back.valid()) << out;
  EXPECT_EQ(s(back.display_name()), "Front Desk");
  EXPECT_EQ(s(uri_unescape(back.get_uri().user())), "x>\r\n, <sip:y@z");
  EXPECT_EQ(s(back.get_uri().host()), "pbx.example.com");
}

}  // namespace
