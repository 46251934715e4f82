#include "callcontrol/trunk_numbers.h"

#include <gtest/gtest.h>

#include "../support/pbx_config.h"
#include "config/account_lookups.h"

namespace {

struct trunk_numbers : pbx_config {
  void style(int trunk, const char* glob) {
    trunks.set(trunk, col_glob, text(glob), false, false);
  }
  void trunk_set(int trunk, const str& column, const char* value) {
    trunks.set(trunk, column, text(value), false, false);
  }
  std::string present(const char* address, bool emergency = false) {
    return s(trunk_presented_address(d1, t1, emergency, text(address)));
  }
};

TEST_F(trunk_numbers, number_styles) {
  // T3 in a domain of country 49, area 30 (stored without its zero) and T4
  // in one of country 44.
  int d49 = add_domain("d49.example", "49", "30");
  int d44 = add_domain("d44.example", "44", "20");
  int t49 = add_trunk("T49", d49);
  int t44 = add_trunk("T44", d44);
  const struct {
    int trunk;
    const char* glob;
    const char* in;
    const char* out;
  } cases[] = {
      {t1, "nanpa", "+12125551234", "2125551234"},
      {t1, "nanpa", "+4930123", "0114930123"},
      {t1, "nanpa2", "+12125551234", "12125551234"},
      {t1, "nanpa2", "+4930123", "0114930123"},
      {t49, "row", "+4930123456", "123456"},
      {t49, "row", "+4940123456", "040123456"},
      {t49, "row", "+33123456", "0033123456"},
      // The area code is compared as stored: "030" never matches.
      {t2, "row", "+4930123456", "030123456"},
      {t1, "plus", "+12125551234", "+12125551234"},
      {t1, "noplus", "+12125551234", "12125551234"},
      {t1, "noplus", "+4930123", "4930123"},
      {t1, "", "+12125551234", "2125551234"},
      {t1, "other", "+4930123", "0114930123"},
      {t44, "", "+44201234", "0201234"},
      {t44, "", "+49301234", "0049301234"},
      {t2, "", "+4930123456", "030123456"},
  };
  for (const auto& c : cases) {
    style(c.trunk, c.glob);
    EXPECT_EQ(s(normalise_number(c.trunk, text(c.in))), c.out)
        << c.glob << " " << c.in;
  }
  for (const char* glob : {"nanpa", "nanpa2", "row", "plus", "noplus", ""}) {
    style(t1, glob);
    EXPECT_EQ(s(normalise_number(t1, text("2125551234"))), "2125551234");
    EXPECT_EQ(s(normalise_number(t1, text(""))), "");
  }
  // Without a country code the domain styles use the international form.
  int d0 = add_domain("d0.example", "", "");
  int t0 = add_trunk("T0", d0);
  EXPECT_EQ(s(normalise_number(t0, text("+4930123"))), "004930123");
}

TEST_F(trunk_numbers, tel_false_leaves_every_address) {
  trunk_set(t1, col_tel, "false");
  trunk_set(t1, col_remote_party, "*:2125550000");
  trunk_set(t1, col_reg_registrar, "reg.example");
  for (const char* a :
       {"<sip:201@d1.example>", "<sip:+12125551234@h;user=phone>",
        "\"A\" <sip:999@d1.example>;tag=1"})
    EXPECT_EQ(present(a), a);
}

TEST_F(trunk_numbers, user_phone_addresses_are_restyled) {
  style(t1, "nanpa");
  EXPECT_EQ(present("<sip:+12125551234@h.example;user=phone>"),
            "<sip:2125551234@h.example;user=phone>");
  // Unchanged by the style: the text as it came.
  EXPECT_EQ(present("<sip:2125551234@h.example;user=phone>;x=1"),
            "<sip:2125551234@h.example;user=phone>;x=1");
}

TEST_F(trunk_numbers, accounts_present_the_remote_party_numbers) {
  style(t1, "nanpa");
  trunk_set(t1, col_reg_registrar, "reg.example");
  // *:N applies to every account: the user becomes N in trunk style.
  trunk_set(t1, col_remote_party, "*:2125550000");
  EXPECT_EQ(present("\"Ann\" <sip:201@d1.example>;tag=9"),
            "Ann <sip:2125550000@reg.example;user=phone>;tag=9");
  // A word for another account is passed over.
  trunk_set(t1, col_remote_party, "202:2125550002 201:2125550001");
  EXPECT_EQ(present("<sip:201@d1.example>"),
            "<sip:2125550001@reg.example;user=phone>");
  // An address whose user is no account stays.
  EXPECT_EQ(present("<sip:999@d1.example>"), "<sip:999@d1.example>");
}

TEST_F(trunk_numbers, default_word_only_after_caller_number_and_prefix) {
  style(t1, "nanpa");
  trunk_set(t1, col_reg_registrar, "reg.example:5070");
  trunk_set(t1, col_remote_party, "202:2125550002 2125550100 2125550200");
  EXPECT_EQ(present("<sip:201@d1.example>"),
            "<sip:2125550100@reg.example:5070;user=phone>");
  // "A:" is the default number A.
  trunk_set(t1, col_remote_party, "2125550300: 2125550100");
  EXPECT_EQ(present("<sip:201@d1.example>"),
            "<sip:2125550300@reg.example:5070;user=phone>");
  // The trunk's prefix comes before the default word.
  trunk_set(t1, col_prefix, "2125550");
  EXPECT_EQ(present("<sip:201@d1.example>"),
            "<sip:2125550201@reg.example:5070;user=phone>");
  // The account's ani comes before the prefix.
  users.set(ext[1], col_ani, text("2125559999"), false, false);
  EXPECT_EQ(present("<sip:201@d1.example>"),
            "<sip:2125559999@reg.example:5070;user=phone>");
}

TEST_F(trunk_numbers, nothing_applies_the_registrar_still_does) {
  EXPECT_EQ(present("<sip:201@d1.example>"), "<sip:201@d1.example>");
  trunk_set(t1, col_reg_registrar, "reg.example");
  EXPECT_EQ(present("<sip:201@d1.example>"),
            "<sip:201@reg.example;user=phone>");
}

TEST_F(trunk_numbers, emergency_caller_number_is_the_stored_epid) {
  style(t1, "noplus");
  trunk_set(t1, col_use_epid, "true");
  std::string first = present("<sip:201@d1.example>", true);
  str epid = users.get(ext[1], col_epid);
  ASSERT_EQ(epid.length(), 10);
  EXPECT_NE(first.find(s(epid)), std::string::npos) << first;
  // A second call on the same account sees the stored EPID.
  EXPECT_EQ(present("<sip:201@d1.example>", true), first);
  EXPECT_EQ(s(users.get(ext[1], col_epid)), s(epid));
}

TEST_F(trunk_numbers, display_names_stay_correctly_quoted) {
  trunk_set(t1, col_remote_party, "*:2125550000");
  trunk_set(t1, col_glob, "nanpa");
  std::string out =
      present("\"Ann \\\"the\\\" O\\\\Neil\" <sip:201@d1.example>");
  EXPECT_EQ(
      out,
      "\"Ann \\\"the\\\" O\\\\Neil\" <sip:2125550000@d1.example;user=phone>");
  name_addr back(text(out.c_str()));
  EXPECT_EQ(s(back.display_name()), "Ann \"the\" O\\Neil");
}

TEST_F(trunk_numbers, request_uri_and_identity) {
  name_addr from(text("\"Ann\" <sip:201@d1.example>;tag=1"));
  name_addr to(text("<sip:+12125551234@d1.example;user=phone>"));
  trunk_request r = trunk_request_uri(t1, ext[1], from, to);
  EXPECT_EQ(s(r.from), "\"Ann\" <sip:201@d1.example>;tag=1");
  EXPECT_EQ(s(r.to), "<sip:+12125551234@d1.example;user=phone>");
  EXPECT_EQ(s(r.request_uri), "sip:+12125551234@d1.example;user=phone");
  EXPECT_EQ(s(r.identity), s(user_name_addr(ext[1], str::null)));
  EXPECT_EQ(s(r.outbound_proxy), "");

  trunk_set(t1, col_reg_user, "acct77");
  trunk_set(t1, col_reg_display, "Main Office");
  trunk_set(t1, col_reg_registrar, "h.example:5070");
  trunk_set(t1, col_outbound_proxy, "proxy.example");
  r = trunk_request_uri(t1, ext[1], from, to);
  EXPECT_EQ(s(r.identity), "Main Office <sip:acct77@h.example:5070>");
  EXPECT_EQ(s(r.outbound_proxy), "sip:proxy.example");

  trunk_set(t1, col_reg_registrar, "h.example");
  trunk_set(t1, col_reg_display, "");
  trunk_set(t1, col_outbound_proxy, "sips:p.example:5061;lr");
  r = trunk_request_uri(t1, ext[1], from, to);
  EXPECT_EQ(s(r.identity), "<sip:acct77@h.example>");
  EXPECT_EQ(s(r.outbound_proxy), "sips:p.example:5061;lr");
  trunk_set(t1, col_outbound_proxy, "p.example:5070");
  EXPECT_EQ(s(trunk_request_uri(t1, ext[1], from, to).outbound_proxy),
            "sip:p.example:5070");
}

TEST_F(trunk_numbers, sip_uris_from_dialled_texts) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"123", "sip:123@d1.example"},
      {"123@H.example", "sip:123@H.example"},
      {"sips:x@h.example", "sips:x@h.example"},
      {"sip:x@h.example;transport=tcp", "sip:x@h.example;transport=tcp"},
      {"123@", "sip:123%40@d1.example"},
      {"@@", "sip:%40%40@d1.example"},
      {"sip:loopback", "sip:sip%3Aloopback@d1.example"},
      {"a b", "sip:a%20b@d1.example"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(s(make_sip_uri(text(c.in), d1).to_string()), c.out) << c.in;
}

}  // namespace
