// The shared pieces of the list pages: row templates, paging links, form
// controls, levels; the domain and dial-plan lists.
#include <gtest/gtest.h>

#include <string>

#include "../support/pbx_config.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "web/http_session.h"
#include "webadmin/domain_index.h"
#include "webadmin/html_blocks.h"
#include "webadmin/list_pages.h"

namespace {

std::string t(const str& v) { return std::string(v.data(), v.length()); }

using ListBlocks = pbx_config;

// A dollar sign takes the next character with it: $1 and $2 become the two values, $$ a single
// dollar sign, and an unknown mark such as $x disappears along with its letter. A lone $ at the
// end is dropped too. The first case walks through all of these in one string.
TEST_F(ListBlocks, RowTemplate) {
  struct {
    const char* tmpl;
    const char* out;
  } cases[] = {
      {"a$1b$2c$$d$xe$", "aXbYc$de"}, {"$1$1", "XX"}, {"", ""}, {"$", ""},
      {"no marks", "no marks"},
  };
  for (auto& c : cases)
    EXPECT_EQ(t(expand_row_template(str(c.tmpl), str("X"), str("Y"))), c.out)
        << c.tmpl;
}

// Table entries are attenuations in thousandths of a decibel relative to 256: 128 is half,
// 20*log10(2) = 6.021 dB, hence 6021. Index 0 has no finite logarithm and gets the fixed floor
// 90309; an index above 256 gives 0.
TEST_F(ListBlocks, LevelTable) {
  EXPECT_EQ(level_db_entry(128), 6021);
  EXPECT_EQ(level_db_entry(256), 0);
  EXPECT_EQ(level_db_entry(257), 0);
  EXPECT_EQ(level_db_entry(0), 90309);
  EXPECT_EQ(level_db_entry(1), 48165);
  // The shown level corresponds to the table entry at level / 16, so 2048 uses entry 128 and 16
  // uses entry 1. Decimals are cut, not rounded: 48165 shows as 48.1. Negative numbers and text
  // fall to the floor, values from 4096 up stay at 0.0 without a minus sign, and an empty level
  // shows nothing.
  struct {
    const char* level;
    const char* shown;
  } cases[] = {
      {"", ""},
      {"0", " (-90.3)"},
      {"2048", " (-6.0)"},
      {"4000", " (-0.2)"},
      {"4095", " (0.0)"},
      {"4096", " (0.0)"},
      {"100000", " (0.0)"},
      {"-5", " (-90.3)"},
      {"-100", " (-90.3)"},
      {"loud", " (-90.3)"},
      {"16", " (-48.1)"},
  };
  for (auto& c : cases)
    EXPECT_EQ(t(format_level_db(str(c.level))), c.shown) << c.level;
}

TEST_F(ListBlocks, OptionAndInputEscapeTheirValues) {
  // The choice is compared on the raw values, before escaping: both sides are a"b here, and the
  // option is still marked selected.
  EXPECT_EQ(t(html_option(str("a\"b"), str("<T&>"), str("a\"b"))),
            "<option value=\"a&#34;b\" selected>&#60;T&#38;&#62;</option>\r\n");
  EXPECT_EQ(t(html_option(str("1"), str("x"), str("2"))),
            "<option value=\"1\">x</option>\r\n");
  EXPECT_EQ(
      t(html_input(str("dpc1"), str("\">x"), str("inputnormal"))),
      "<input name=\"dpc1\" value=\"&#34;&#62;x\" class=\"inputnormal\">");
}

struct PageLinks : pbx_config {
  int domain = 0;
  http_session session;
  // Names start at 1000 and have four digits, so their byte order is also their numeric order and
  // the expected link ranges can be read off directly. The indexes are rebuilt after the last
  // account is added and before a test asks for links.
  void fill(int n) {
    domain = add_domain("many.example", "1", "212");
    for (int i = 0; i < n; ++i) {
      std::string name = std::to_string(1000 + i);
      add_extension(domain, name.c_str());
    }
    rebuild_domain_indexes();
    session.level = level_domain_admin;
    session.variable(str("domain")) = str(domain, 1);
  }
};

TEST_F(PageLinks, StepByTwentyFive) {
  // 51 names split into 25, 25 and 1. A page holding a single name shows that name alone instead
  // of a range.
  fill(51);
  EXPECT_EQ(t(html_page_links(session, str("dom_accounts.htm"))),
            "<A href=\"dom_accounts.htm?skip=0\">1000...1024</A> "
            "<A href=\"dom_accounts.htm?skip=25\">1025...1049</A> "
            "<A href=\"dom_accounts.htm?skip=50\">1050</A>");
  // 50: the last link covers two names
  user_alias.delete_row(
      users.get(find_account(domain, str("1050"), false), col_alias).to_int());
  // The deletion removed the alias row and left the user row, so the index goes by alias names.
  // With exactly 50 names there must be no third link leading to an empty page at skip=50.
  rebuild_domain_index(domain);
  EXPECT_EQ(t(html_page_links(session, str("p.htm"))),
            "<A href=\"p.htm?skip=0\">1000...1024</A> "
            "<A href=\"p.htm?skip=25\">1025...1049</A>");
}

TEST_F(PageLinks, NoAccountsNoLinksAndNamesEscaped) {
  fill(0);
  EXPECT_EQ(t(html_page_links(session, str("p.htm"))), "");
  // An unknown domain number must behave like a domain without accounts and yield an empty string.
  session.variable(str("domain")) = str("999");
  EXPECT_EQ(t(html_page_links(session, str("p.htm"))), "");
  session.variable(str("domain")) = str(domain, 1);
  // The link shows the alias's display text in place of the name a<b. In this text position < and
  // & are escaped while the double quote stays as it is.
  int u = add_extension(domain, "a<b");
  user_alias.set(users.get(u, col_alias).to_int(), col_display, str("a<b&\"c"),
                 true, false);
  rebuild_domain_index(domain);
  EXPECT_EQ(t(html_page_links(session, str("p.htm"))),
            "<A href=\"p.htm?skip=0\">a&#60;b&#38;\"c</A>");
}

TEST_F(ListBlocks, DomainListOneRowPerName) {
  // This gives d1 a second name. The list has one row per alias row, so d1 appears twice: the jump
  // link carries the domain's number, while edit and delete carry the number of the alias row.
  int a = domain_alias.new_row(false);
  domain_alias.set(a, col_domain, str(d1, 1), false, false);
  domain_alias.set(a, col_name, str("a<x>.example"), true, false);
  str out = html_domain_list(str("reg_domains.htm"), str("dom_index.htm"),
                             str("reg_edit_domain.htm"));
  // The expected count is read from the users table, so the test does not depend on how many
  // extensions the fixture creates.
  int accounts = users.count(col_domain, str(d1, 1));
  std::string row_a =
      "<tr class=\"dual_row1\"><td>a&#60;x&#62;.example</td><td><a "
      "href=\"dom_index.htm?gotodomain=" +
      std::to_string(d1) + "\">d1.example</a></td><td>" +
      std::to_string(accounts) +
      "</td><td align=center><a href=\"reg_edit_domain.htm?domainedit=" +
      std::to_string(a) +
      "\"><img src=\"img/edit_trans.gif\"></a></td><td align=center><a "
      "href=\"reg_domains.htm?domaindel=" +
      std::to_string(a) +
      "\" onclick=\"return confirm_delete();\"><img "
      "src=\"img/delete_trans.gif\"></a></td></tr>\r\n";
  std::string out_s = t(out);
  // Comparing the start of the output proves that the row is complete and that it comes first.
  EXPECT_EQ(out_s.substr(0, row_a.size()), row_a);
  // three names: a<x>, d1, d2 in byte order, alternating
  EXPECT_NE(out_s.find("<tr class=\"dual_row2\"><td>d1.example</td>"),
            std::string::npos);
  EXPECT_NE(out_s.find("<tr class=\"dual_row1\"><td>d2.example</td>"),
            std::string::npos);
}

TEST_F(ListBlocks, DialPlanNamesEscapedInBothLists) {
  int p = dial_plan.new_row(false);
  dial_plan.set(p, col_domain, str(d1, 1), false, false);
  dial_plan.set(p, col_name, str("a<b"), true, false);
  // A plan of d2 is added to show the domain filter. Both lists below are compared as a whole, so
  // a row for it would fail the test.
  int other = dial_plan.new_row(false);
  dial_plan.set(other, col_domain, str(d2, 1), false, false);
  dial_plan.set(other, col_name, str("theirs"), true, false);
  std::string n = std::to_string(p);
  EXPECT_EQ(t(html_dial_plan_list(str(d1, 1), str("dom_dialplans.htm"),
                                  str("dom_dialplan_edit.htm"))),
            "<tr class=\"dual_row1\"><td>a&#60;b</td><td align=center><a "
            "href=\"dom_dialplan_edit.htm?dialplan=" +
                n +
                "\"><img src=\"img/edit_trans.gif\"></a></td><td "
                "align=center><a href=\"dom_dialplans.htm?dialplandel=" +
                n +
                "\" onclick=\"return confirm_delete();\"><img "
                "src=\"img/delete_trans.gif\"></a></td></tr>\r\n");
  // In the row template $1 is the plan's row number and $2 its escaped name.
  EXPECT_EQ(t(html_dial_plan_rows(str(d1, 1), str("<td>$2 ($1)</td>"))),
            "<tr class=\"dual_row1\"><td>a&#60;b (" + n + ")</td></tr>\r\n");
}

}  // namespace
