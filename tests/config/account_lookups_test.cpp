#include "config/account_lookups.h"

#include <sys/stat.h>

#include <cstdlib>

#include "account_fixture.h"
#include "foundation/files.h"

namespace {

using lookups = account_fixture;

TEST_F(lookups, user_domain_from_alias_is_written_back_and_stored) {
  int d = add_domain("example.com");
  int u = add_extension(d, {"40"});
  users.set(u, col_domain, str(), true, false);
  int alias = users.get(u, col_alias).to_int();
  user_alias.set(alias, col_domain, str("5"), true, false);

  EXPECT_EQ(user_domain(u), 5);
  EXPECT_EQ(users.get(u, col_domain), str("5"));
  str file = read_file(str::format("users/%d.xml", u), false);
  EXPECT_GE(file.find(str("<domain>5</domain>")), 0) << file.c_str();

  EXPECT_EQ(user_domain(0), 0);
  int orphan = users.new_row(true);
  EXPECT_EQ(user_domain(orphan), 0);
  EXPECT_TRUE(users.get(orphan, col_domain).empty());
}

TEST_F(lookups, addresses_use_the_alias_rows_domain) {
  int d = add_domain("d.example");
  int other = add_domain("other.example");
  int u = add_extension(d, {"40", "41"}, "Ann", "Lee");
  users.set(u, col_domain, str(other, 1), true, false);

  EXPECT_EQ(user_alias_name(u), str("40"));
  EXPECT_EQ(user_at_domain(u), str("40@d.example"));
  EXPECT_EQ(user_sip_uri(u, 0), str("sip:40@d.example"));
  int second = user_alias.find(col_name, str("41"));
  EXPECT_EQ(user_sip_uri(u, second), str("sip:41@d.example"));
  EXPECT_EQ(domain_name(d), str("d.example"));
  EXPECT_TRUE(domain_name(0).empty());
}

TEST_F(lookups, name_addr_keeps_given_text_only_without_canon) {
  int d = add_domain("pbx.example");
  int u = add_extension(d, {"40"}, "Ann", "Lee");
  int hunt = add_account(d, t_hunts, {"50"});
  str given("\"Caller\" <sip:999@elsewhere>");

  EXPECT_EQ(user_name_addr(u, given), str("Ann Lee <sip:40@pbx.example>"));
  EXPECT_EQ(user_name_addr(hunt, str()), str("<sip:50@pbx.example>"));
  domains.set(d, col_canon, str("false"), true, false);
  EXPECT_EQ(user_name_addr(u, given), given);
  EXPECT_EQ(user_name_addr(u, str()), str("Ann Lee <sip:40@pbx.example>"));
}

TEST_F(lookups, display_name_by_type) {
  int d = add_domain("pbx.example");
  int hunt_row = hunts.new_row(false);
  hunts.set(hunt_row, col_display, str("Sales"), true, false);
  int conf_row = conferences.new_row(false);
  conferences.set(conf_row, col_name, str("Board"), true, false);
  struct {
    int account;
    const char* expected;
  } cases[] = {
      {add_extension(d, {"40"}, "Ann", "Lee"), "Ann Lee"},
      {add_extension(d, {"41"}, "", "Lee"), "Lee"},
      {add_extension(d, {"42"}), "42"},
      {add_account(d, t_hunts, {"50"}, hunt_row), "Sales"},
      {add_account(d, t_conferences, {"60"}, conf_row), "Board"},
      {add_account(d, t_colines, {"70"}), ""},
      {0, ""},
  };
  for (auto& c : cases)
    EXPECT_EQ(user_display_name(c.account), str(c.expected)) << c.expected;
}

TEST_F(lookups, alias_list_puts_primary_first) {
  int d = add_domain("pbx.example");
  int u = add_extension(d, {"b", "a", "c"});
  // Make the last alias row the primary one.
  users.set(u, col_alias, str(user_alias.find(col_name, str("c")), 1), true,
            false);
  EXPECT_EQ(user_alias_list(u), str("c b a"));
  EXPECT_TRUE(user_alias_list(0).empty());
}

TEST_F(lookups, presented_numbers) {
  int d = add_domain("pbx.example");
  domains.set(d, col_country_code, str("1"), true, false);
  int t1 = trunks.new_row(false);
  trunks.set(t1, col_name, str("T1"), true, false);
  int t2 = trunks.new_row(false);
  trunks.set(t2, col_name, str("T2"), true, false);
  int u = add_extension(d, {"40"});

  struct {
    const char* ani;
    int trunk;
    const char* requested;
    const char* expected;
  } cases[] = {
      {"t1:111 222 333", t1, "", "111"},
      {"t1:111 222 333", t1, "333", "111"},  // the trunk's own number wins
      {"t1:111 222 333", t2, "333", "333"},
      {"t1:111 222 333", t2, "444", "222"},
      {"t1:111 222 333", 0, "", "222"},
      {"t1:111", t2, "", ""},
      {"t1:111", 0, "111", ""},
      {"22-2 33.3", t2, "3-33", "333"},  // both sides cleaned
      {"222  t2:5550100", t2, "",
       "+15550100"},  // runs of blanks; long numbers made global
      {"t1::111 222", t1, "", "111"},  // runs of colons count as one
      {":7 222", t2, "",
       ":7"},  // nothing after the colon: plain, not cleanable
      {"", t1, "", ""},
  };
  for (auto& c : cases) {
    users.set(u, col_ani, str(c.ani), false, false);
    EXPECT_EQ(trunk_caller_number(u, c.trunk, false, str(c.requested)),
              str(c.expected))
        << c.ani << " trunk " << c.trunk << " requested " << c.requested;
  }

  users.set(u, col_ani, str("t1:111 222"), false, false);
  EXPECT_EQ(user_ani(u), str("222"));
  users.set(u, col_ani, str("t1:111"), false, false);
  EXPECT_TRUE(user_ani(u).empty());
  // No list of its own: the domain's.
  users.set(u, col_ani, str(), false, false);
  domains.set(d, col_ani, str("t2:999 5551234"), false, false);
  EXPECT_EQ(user_ani(u), str("+15551234"));
  EXPECT_EQ(trunk_caller_number(u, t2, false, str()), str("999"));
}

TEST_F(lookups, emergency_calls_use_epid_once_generated) {
  int d = add_domain("pbx.example");
  int epid_trunk = trunks.new_row(false);
  trunks.set(epid_trunk, col_name, str("E"), false, false);
  trunks.set(epid_trunk, col_use_epid, str("true"), true, false);
  int plain_trunk = trunks.new_row(false);
  trunks.set(plain_trunk, col_name, str("P"), true, false);
  int u = add_extension(d, {"40"});
  users.set(u, col_ani, str("222"), true, false);

  str epid = trunk_caller_number(u, epid_trunk, true, str());
  ASSERT_EQ(epid.length(), 10);
  for (int i = 0; i < 10; i++) EXPECT_TRUE(epid[i] >= '0' && epid[i] <= '9');
  EXPECT_EQ(users.get(u, col_epid), epid);
  std::string line =
      "Generated EPID " + std::string(epid.c_str()) + " for user 40";
  EXPECT_EQ(count_log(line), 1);
  str file = read_file(str::format("users/%d.xml", u), false);
  EXPECT_GE(file.find(epid), 0);

  EXPECT_EQ(trunk_caller_number(u, epid_trunk, true, str()), epid);
  EXPECT_EQ(count_log(line), 1);

  // Without EPID on the trunk: the extension's emergency number, else the
  // normal rules; not an emergency: the normal rules.
  EXPECT_EQ(trunk_caller_number(u, plain_trunk, true, str()), str("222"));
  int ext = users.get(u, col_id).to_int();
  extensions.set(ext, col_eani, str("911-1"), true, false);
  EXPECT_EQ(trunk_caller_number(u, plain_trunk, true, str()), str("9111"));
  EXPECT_EQ(trunk_caller_number(u, plain_trunk, false, str()), str("222"));
}

TEST_F(lookups, generated_epid_avoids_one_in_use) {
  srand(1234);
  str first = generate_epid();
  int holder = add_extension(add_domain("pbx.example"), {"41"});
  users.set(holder, col_epid, first, true, false);
  srand(1234);
  str next = generate_epid();
  EXPECT_EQ(next.length(), 10);
  EXPECT_NE(next, first);
}

TEST_F(lookups, address_book_personal_entry_wins) {
  int d = add_domain("pbx.example", {"alias.example"});
  domains.set(d, col_country_code, str("49"), false, false);
  domains.set(d, col_area_code, str("030"), true, false);
  int u = add_extension(d, {"40"});
  auto entry = [](const char* number, const char* user, const char* domain,
                  const char* first, const char* name, const char* cmc) {
    int r = adrbook.new_row(false);
    adrbook.set(r, col_number, str(number), false, false);
    adrbook.set(r, col_user, str(user), false, false);
    adrbook.set(r, col_domain, str(domain), false, false);
    adrbook.set(r, col_first, str(first), false, false);
    adrbook.set(r, col_name, str(name), false, false);
    adrbook.set(r, col_cmc, str(cmc), true, false);
  };
  str dom_text(d, 1), user_text(u, 1);
  entry("+49301234567", "", dom_text.c_str(), "Domain", "Entry", "D1");
  entry("+49301234567", user_text.c_str(), "", "Personal", "Entry", "P1");
  entry("+49307654321", "", dom_text.c_str(), "", "Shared", "");

  str cmc;
  EXPECT_EQ(addressbook_caller_name(str("<sip:1234567@ALIAS.example>;tag=abc"),
                                    d, u, cmc),
            str("Personal Entry <sip:+49301234567@pbx.example>"));
  EXPECT_EQ(cmc, str("P1"));
  EXPECT_EQ(
      count_log("Found +49301234567 in address book of user 40@pbx.example"),
      1);

  cmc = str();
  EXPECT_EQ(
      addressbook_caller_name(str("<sip:7654321@pbx.example>"), d, u, cmc),
      str("Shared <sip:+49307654321@pbx.example>"));
  EXPECT_EQ(
      count_log("Found +49307654321 in address book of domain pbx.example"), 1);

  // Another account sees the domain's entry only.
  int v = add_extension(d, {"41"});
  EXPECT_EQ(
      addressbook_caller_name(str("<sip:1234567@pbx.example>"), d, v, cmc),
      str("Domain Entry <sip:+49301234567@pbx.example>"));
  EXPECT_EQ(cmc, str("D1"));

  // user=phone: the given domain, whatever the host says.
  EXPECT_EQ(addressbook_caller_name(
                str("<sip:1234567@gw.carrier.net;user=phone>"), d, u, cmc),
            str("Personal Entry <sip:+49301234567@pbx.example;user=phone>"));

  // canon "false": only the host and the tag change.
  domains.set(d, col_canon, str("false"), true, false);
  EXPECT_EQ(addressbook_caller_name(
                str("\"X\" <sip:1234567@alias.example>;tag=1"), d, u, cmc),
            str("X <sip:1234567@pbx.example>"));
}

TEST_F(lookups, language_chain) {
  int d = add_domain("pbx.example");
  int u = add_extension(d, {"40"});
  int hunt = add_account(d, t_hunts, {"50"});
  int ext = users.get(u, col_id).to_int();
  struct {
    const char* ext_lang;
    const char* domain_lang;
    const char* system_lang;
    int account;
    const char* expected;
  } cases[] = {
      {"de", "fr", "it", u, "de"},    {"", "fr", "it", u, "fr"},
      {"", "", "it", u, "it"},        {"", "", "", u, "en"},
      {"de", "fr", "it", hunt, "fr"}, {"de", "", "", hunt, "en"},
      {"de", "fr", "it", 0, "it"},
  };
  for (auto& c : cases) {
    extensions.set(ext, col_lang_web, str(c.ext_lang), false, false);
    domains.set(d, col_lang_web, str(c.domain_lang), false, false);
    set_setting_raw(125, str(c.system_lang));
    EXPECT_EQ(user_language(c.account), str(c.expected))
        << c.ext_lang << "/" << c.domain_lang << "/" << c.system_lang
        << " account " << c.account;
  }
}

}  // namespace

namespace {

// The EPID line is general (category 0) at level 5; the address-book lines
// are application lines (category 3) at level 8.
TEST_F(account_fixture, log_categories_and_levels) {
  int d = add_domain("pbx.example");
  domains.set(d, col_country_code, str("49"), false, false);
  domains.set(d, col_area_code, str("30"), true, false);
  int trunk = trunks.new_row(false);
  trunks.set(trunk, col_use_epid, str("true"), true, false);
  int u = add_extension(d, {"40"});
  int r = adrbook.new_row(false);
  adrbook.set(r, col_number, str("+49301234567"), false, false);
  adrbook.set(r, col_user, str(u, 1), false, false);
  adrbook.set(r, col_name, str("Bob"), true, false);
  auto only = [](int category, int level) {
    for (int c = 0; c < log_category_count; ++c)
      set_log_category(c, c == category);
    set_log_level(level);
  };
  auto epid_lines = [&](int category, int level) {
    only(category, level);
    users.set(u, col_epid, str(), false, false);
    str epid = trunk_caller_number(u, trunk, true, str());
    return count_log("Generated EPID " + std::string(epid.c_str()) +
                     " for user 40");
  };
  EXPECT_EQ(epid_lines(1, 9), 0);
  EXPECT_EQ(epid_lines(0, 4), 0);
  EXPECT_EQ(epid_lines(0, 5), 1);
  auto book_lines = [&](int category, int level) {
    only(category, level);
    str cmc;
    addressbook_caller_name(str("<sip:1234567@pbx.example>"), d, u, cmc);
    int n =
        count_log("Found +49301234567 in address book of user 40@pbx.example");
    log_entries.clear();
    return n;
  };
  EXPECT_EQ(book_lines(0, 9), 0);
  EXPECT_EQ(book_lines(3, 7), 0);
  EXPECT_EQ(book_lines(3, 8), 1);
}

}  // namespace
