#include "config/name_lookups.h"

#include "account_fixture.h"

namespace {

using webadmin_lookups = account_fixture;

TEST_F(webadmin_lookups, find_domain_by_host_with_localhost_fallback) {
  int d = add_domain("pbx.example", {"alias.example"});
  EXPECT_EQ(find_domain(str("PBX.Example")), d);
  EXPECT_EQ(find_domain(str("alias.example")), d);
  EXPECT_EQ(find_domain(str("unknown.example")), 0);
  EXPECT_EQ(find_domain_exact(str("unknown.example")), 0);

  int local = add_domain("localhost");
  EXPECT_EQ(find_domain(str("unknown.example")), local);
  EXPECT_EQ(find_domain_exact(str("unknown.example")), 0);
  EXPECT_EQ(find_domain(str("alias.example")), d);
}

TEST_F(webadmin_lookups, find_account_in_domain_or_anywhere) {
  int d1 = add_domain("one.example");
  int d2 = add_domain("two.example");
  int a = add_extension(d1, {"40", "+4930111"});
  int b = add_extension(d2, {"40"});
  EXPECT_EQ(find_account(d1, str("40"), false), a);
  EXPECT_EQ(find_account(d2, str("40"), false), b);
  EXPECT_EQ(find_account(d2, str("+4930111"), false), 0);
  EXPECT_EQ(find_account(d2, str("+4930111"), true), a);
  EXPECT_EQ(find_account_global(str("+4930111")), a);
  EXPECT_EQ(find_account_global(str("41")), 0);
}

// The lookups by name follow renames and, where several rows carry a name,
// take the smallest row, as a scan in row order does, whatever order the
// names were written in.
TEST_F(webadmin_lookups,
       name_lookups_follow_renames_and_take_the_smallest_row) {
  int d1 = add_domain("one.example");
  int d2 = add_domain("two.example");
  int a = add_extension(d1, {"70"});
  int b = add_extension(d2, {"71"});
  int c = add_extension(d1, {"72"});
  int alias_a = users.get(a, col_alias).to_int();
  user_alias.set(alias_a, col_name, str("73"), false, false);
  // b's row (above a's) takes the name "70" after a's row gave it up, and a
  // takes it back: a's row is the smallest with that name.
  int alias_b = users.get(b, col_alias).to_int();
  user_alias.set(alias_b, col_name, str("70"), false, false);
  user_alias.set(alias_a, col_name, str("70"), false, false);
  struct {
    int domain;  // 0: any domain
    const char* name;
    int account;
  } cases[] = {{d1, "70", a}, {d2, "70", b}, {0, "70", a},  {d1, "73", 0},
               {0, "73", 0},  {d2, "71", 0}, {d1, "72", c}, {d2, "72", 0}};
  for (const auto& k : cases) {
    str name(k.name);
    int got = k.domain ? find_account(k.domain, name, false)
                       : find_account_global(name);
    EXPECT_EQ(got, k.account) << k.domain << " " << k.name;
  }
  EXPECT_EQ(find_account_by_address(str("70@two.example"), false), b);
  EXPECT_EQ(find_account_by_address(str("72@two.example"), true), c);
}

TEST_F(webadmin_lookups, account_types_and_extension_settings) {
  int d = add_domain("pbx.example");
  int ext = add_extension(d, {"40"}, "Ann");
  int hunt = add_account(d, t_hunts, {"50"}, 1);
  int acd = add_account(d, t_acds, {"60"}, 1);
  EXPECT_TRUE(is_extension_account(ext));
  EXPECT_FALSE(is_extension_account(hunt));
  EXPECT_FALSE(is_extension_account(0));
  EXPECT_TRUE(is_acd_account(acd));
  EXPECT_FALSE(is_acd_account(0));
  EXPECT_EQ(get_extension_setting(ext, col_first_name), str("Ann"));
  EXPECT_TRUE(get_extension_setting(0, col_first_name).empty());
  EXPECT_TRUE(get_extension_setting(999, col_first_name).empty());
}

// The users.id of another type names a row of its own table; the extensions
// row of the same number belongs to somebody else.
TEST_F(webadmin_lookups, an_account_that_is_no_extension_has_no_settings) {
  int d = add_domain("pbx.example");
  int ext = add_extension(d, {"40"}, "Ann");
  int same_id = users.get(ext, col_id).to_int();
  extensions.set(same_id, col_dnd, str("true"), false, false);
  for (str type : {t_attendants, t_srvflags, t_hunts, str()}) {
    SCOPED_TRACE(type.c_str());
    int other = add_account(d, type, {"70"}, same_id);
    EXPECT_TRUE(get_extension_setting(other, col_first_name).empty());
    EXPECT_TRUE(get_extension_setting(other, col_dnd).empty());
  }
  EXPECT_EQ(get_extension_setting(ext, col_dnd), str("true"));
}

str last_formatted;
str recording_format(const str& country, const str& area, const str& number) {
  last_formatted = country + "|" + area + "|" + number;
  return test_global_format(country, area, number);
}

TEST_F(webadmin_lookups, clean_phone_number_cases) {
  int d = add_domain("pbx.example");
  domains.set(d, col_country_code, str("1"), false, false);
  domains.set(d, col_area_code, str("0212"), true, false);
  struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"+1 (212) 555-1234", "+12125551234"},
      {"40", "40"},
      {"4-0", "40"},
      {"abc", "abc"},
      {"12+34", "12+34"},
      {"555/12.34", "+12125551234"},  // seven digits: country and area added
      {"40@x", "40@x"},
      {"", ""},
      {"--", ""},
  };
  for (auto& c : cases)
    EXPECT_EQ(clean_phone_number(d, str(c.text)), str(c.expected)) << c.text;

  global_number_formatter = recording_format;
  last_formatted = str();
  clean_phone_number(d, str("(212) 555-1234"));
  EXPECT_EQ(last_formatted,
            str("1|212|2125551234"));  // leading "0" of the area code dropped
  last_formatted = str();
  clean_phone_number(d, str("12345"));
  EXPECT_TRUE(last_formatted.empty());  // five characters are never converted
}

TEST_F(webadmin_lookups, name_checks) {
  struct {
    const char* name;
    bool domain_ok;
    bool account_ok;
  } cases[] = {
      {"a-b.c", true, true}, {"abc.", true, true},     {"", false, false},
      {"Abc", false, false}, {".abc", false, true},    {"-abc", false, true},
      {"abc-", false, true}, {"a..b", false, true},    {"a-.b", false, true},
      {"a.-b", false, true}, {"a_b", false, true},     {"+4930", false, true},
      {"+", false, true},    {"+49 30", false, false}, {"+49a", false, false},
      {"a b", false, false},
  };
  for (auto& c : cases) {
    EXPECT_EQ(valid_domain_name(str(c.name)), c.domain_ok) << c.name;
    EXPECT_EQ(valid_account_name(str(c.name)), c.account_ok) << c.name;
  }
}

}  // namespace

namespace {

using address_lookups = account_fixture;

TEST_F(address_lookups, accounts_by_address_and_uri) {
  int d = add_domain("pbx.example");
  int a = add_extension(d, {"40", "+4930111"});
  // Without a localhost domain an unknown host finds nothing.
  int account = -1, domain = -1;
  EXPECT_FALSE(
      find_account_by_uri(str("<sip:40@nowhere.example>"), account, domain));
  EXPECT_EQ(account, 0);
  EXPECT_EQ(domain, 0);
  int local = add_domain("localhost");
  int l40 = add_extension(local, {"40"});
  struct address_case {
    const char* text;
    bool global;
    int expected;
  } cases[] = {
      {"40@pbx.example", false, a},
      {"40@PBX.example", false, a},
      {"40@nowhere.example", false, l40},
      {"+4930111@nowhere.example", false, 0},
      {"+4930111@nowhere.example", true, a},
      {"40@", true, 0},
      {"@pbx.example", true, 0},
  };
  for (const address_case& c : cases)
    EXPECT_EQ(find_account_by_address(str(c.text), c.global), c.expected)
        << c.text;
  EXPECT_TRUE(find_account_by_uri(str("\"Ann\" <sip:40@pbx.example>;tag=x"),
                                  account, domain));
  EXPECT_EQ(account, a);
  EXPECT_EQ(domain, d);
  EXPECT_FALSE(
      find_account_by_uri(str("<sip:41@pbx.example>"), account, domain));
  EXPECT_EQ(account, 0);
  EXPECT_EQ(domain, d);
  EXPECT_EQ(make_sip_address(d, str("40")), str("<sip:40@pbx.example>"));
}

// An extension whose row did not load (a damaged row file) would have no
// password: the SIP lookups do not find it; the name stays taken.
TEST_F(address_lookups, an_extension_without_its_row_is_no_sip_account) {
  int d = add_domain("pbx.example");
  int a = add_extension(d, {"40"});
  extensions.delete_row(users.get(a, col_id).to_int());
  int account = -1, domain = -1;
  EXPECT_FALSE(
      find_account_by_uri(str("<sip:40@pbx.example>"), account, domain));
  EXPECT_EQ(account, 0);
  EXPECT_EQ(domain, d);
  EXPECT_EQ(find_account(d, str("40"), false), a);
}

TEST_F(address_lookups, name_characters_and_filters) {
  for (char c : std::string("azAZ09 +-._")) EXPECT_TRUE(valid_name_char(c));
  for (char c : std::string("@/\"<*")) EXPECT_FALSE(valid_name_char(c));
  EXPECT_TRUE(matches_filter(str(""), str("Anything")));
  EXPECT_TRUE(matches_filter(str("ann"), str("Joe ANN")));
  EXPECT_FALSE(matches_filter(str("Ann"), str("Ann")));
}

}  // namespace
