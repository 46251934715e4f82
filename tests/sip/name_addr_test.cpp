#include "sip/name_addr.h"

#include <gtest/gtest.h>

#include "../support/text.h"

namespace {

TEST(name_addr, parse_change_and_rebuild) {
  name_addr a(str("\"Alice\" <sip:100@example.com>;tag=abc"));
  EXPECT_EQ(s(a.display_name()), "Alice");
  EXPECT_EQ(s(a.tag()), "abc");
  EXPECT_EQ(s(a.get_uri().user()), "100");
  a.set_tag(str::null);
  a.get_uri().set_user(str("200"));
  a.get_uri().set_host(str("pbx.example.org"));
  EXPECT_EQ(s(a.rebuild()), "Alice <sip:200@pbx.example.org>");
  EXPECT_EQ(s(a.to_string()), "Alice <sip:200@pbx.example.org>");
}

TEST(name_addr, unchanged_value_prints_as_received) {
  const char* texts[] = {
      "\"Bob \\\"B\\\"\" <sip:bob@example.com>;tag=12;x=y",
      "sip:bob@example.com;tag=5",
      "caller<sip:caller@example.com>;tag=323",
      "<sip:services.example.com;lr;unknownwith=value>",
  };
  for (const char* t : texts) {
    name_addr a{str(t)};
    EXPECT_TRUE(a.valid()) << t;
    EXPECT_EQ(s(a.to_string()), t);
    EXPECT_EQ(s(a.rebuild()), t);
  }
}

TEST(name_addr, fields_of_address_values) {
  struct {
    const char* text;
    const char* display;
    const char* uri;
    const char* tag;
  } cases[] = {
      {"\"Bob \\\"B\\\"\" <sip:bob@example.com>;tag=12;x=y", "Bob \"B\"",
       "sip:bob@example.com", "12"},
      // Parameters after a bare URI belong to the header.
      {"sip:bob@example.com;tag=5", "", "sip:bob@example.com", "5"},
      {"<sip:a@b>, <sip:c@d>", "", "sip:a@b", ""},
      {"caller<sip:caller@example.com>;tag=323", "caller",
       "sip:caller@example.com", "323"},
      {"  Joe  Smith  <sip:joe@example.com> ; tag = x1 ", "Joe  Smith",
       "sip:joe@example.com", "x1"},
      {"\"Watson, Thomas\" < sip:t.watson@example.org >", "Watson, Thomas",
       "sip:t.watson@example.org", ""},
      {"sip:vivekg@chair-dnrc.example.com ;   tag    = 1918181833n", "",
       "sip:vivekg@chair-dnrc.example.com", "1918181833n"},
  };
  for (const auto& c : cases) {
    name_addr a{str(c.text)};
    EXPECT_TRUE(a.valid()) << c.text;
    EXPECT_EQ(s(a.display_name()), c.display) << c.text;
    EXPECT_EQ(s(a.get_uri().to_string()), c.uri) << c.text;
    EXPECT_EQ(s(a.tag()), c.tag) << c.text;
  }
  name_addr x(str("\"Bob\" <sip:bob@example.com>;tag=12;x=y"));
  EXPECT_EQ(s(x.param(str("X"))), "y");
  EXPECT_EQ(s(name_addr(str("<sip:a@b>, <sip:c@d>")).to_string()), "<sip:a@b>");
}

TEST(name_addr, invalid_values) {
  for (const char* t :
       {"\"Mr. J. User <sip:j.user@example.com>",
        "Bell, Alexander <sip:a.g.bell@example.com>", "<sip:a@b", "nobody",
        "\"x\" sip:a@b", "<sip:a@b>;;", "<sip:a@b>;p=x\"y,z\"",
        "sip:201@d1.example>;tag=1", "sip:a>b@c"}) {
    EXPECT_FALSE(name_addr(str(t)).valid()) << t;
  }
}

TEST(name_addr, rebuild_quotes_display_names_that_are_no_tokens) {
  name_addr a(uri(str("sip:1@h")));
  EXPECT_EQ(s(a.to_string()), "<sip:1@h>");
  a.set_display_name(str("Smith, John"));
  EXPECT_EQ(s(a.to_string()), "\"Smith, John\" <sip:1@h>");
  a.set_display_name(str("Anne \"A\""));
  EXPECT_EQ(s(a.to_string()), "\"Anne \\\"A\\\"\" <sip:1@h>");
  a.set_display_name(str("Anne Marie"));
  a.set_tag(str("t1"));
  a.set_param(str("expires"), str("60"));
  EXPECT_EQ(s(a.rebuild()), "Anne Marie <sip:1@h>;expires=60;tag=t1");
  a.replace_param(str("expires"), str("30"));
  EXPECT_EQ(s(a.to_string()), "Anne Marie <sip:1@h>;expires=30;tag=t1");
  a.clear_params();
  EXPECT_EQ(s(a.to_string()), "Anne Marie <sip:1@h>");
}

TEST(name_addr, rebuild_drops_line_breaks_and_nul_from_display_names) {
  name_addr a(uri(str("sip:1@h")));
  a.set_display_name(str("Eve\r\nVia: x R:202"));
  EXPECT_EQ(s(a.to_string()), "\"EveVia: x R:202\" <sip:1@h>");
  a.set_display_name(str("A\0B\\", 4));
  EXPECT_EQ(s(a.to_string()), "\"AB\\\\\" <sip:1@h>");
  a.set_display_name(str("\r\n"));
  EXPECT_EQ(s(a.to_string()), "<sip:1@h>");
}

TEST(name_addr, a_bare_uri_with_parameters_is_bracketed_when_rebuilt) {
  name_addr a(str("sip:bob@example.com;tag=5"));
  a.set_tag(str("6"));
  EXPECT_EQ(s(a.to_string()), "<sip:bob@example.com>;tag=6");
}

TEST(name_addr, assignment_from_text_replaces_everything) {
  name_addr a(str("<sip:a@b>;tag=1"));
  a.set_display_name(str("X"));
  a = str("<sip:c@d>");
  EXPECT_EQ(s(a.tag()), "");
  EXPECT_EQ(s(a.display_name()), "");
  EXPECT_EQ(s(a.to_string()), "<sip:c@d>");
}

TEST(name_addr, star_contact) {
  name_addr a(str("*"));
  EXPECT_TRUE(a.is_star());
  EXPECT_TRUE(a.valid());
  EXPECT_EQ(s(a.to_string()), "*");
}

}  // namespace
