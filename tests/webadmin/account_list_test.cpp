// The account list: the rows of a page of aliases with each account's state.
#include <gtest/gtest.h>

#include <string>

#include "../support/pbx_config.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/clock.h"
#include "web/http_session.h"
#include "webadmin/domain_index.h"
#include "webadmin/list_hooks.h"
#include "webadmin/list_pages.h"

namespace {

std::string t(const str& v) { return std::string(v.data(), v.length()); }

// Steps on by one character, so overlapping matches count too: "aa" is found twice in "aaa".
int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t p = text.find(part); p != std::string::npos;
       p = text.find(part, p + 1))
    ++n;
  return n;
}

// Views domain d1 as its domain administrator. Each account type maps to the same edit page and is
// labelled with its own name, so the expected rows show the table name. SetUp rebuilds the indexes
// last, because the list takes its rows from them; a test that adds aliases later has to rebuild
// the index of that domain again.
struct AccountList : pbx_config {
  http_session session;
  list_word_map edit, labels;
  void SetUp() override {
    pbx_config::SetUp();
    session.level = level_domain_admin;
    session.variable(str("domain")) = str(d1, 1);
    const char* types[] = {"extensions", "attendants", "srvflags", "colines",
                           "callingcards"};
    for (const char* k : types) {
      edit[str(k)] = str("dom_edit.htm");
      labels[str(k)] = str(k);
    }
    rebuild_domain_indexes();
  }
  std::string list() {
    return t(html_account_list(session, str("dom_accounts.htm"), edit, labels));
  }
  int alias_of(int account) { return users.get(account, col_alias).to_int(); }
};

TEST_F(AccountList, PagesOfTwentyFive) {
  int d = add_domain("big.example", "1", "212");
  for (int i = 0; i < 30; ++i)
    add_extension(d, std::to_string(500 + i).c_str());
  rebuild_domain_index(d);
  session.variable(str("domain")) = str(d, 1);
  // With aliases 500 to 529, skipping 25 leaves 525 to 529, which is 5 rows. Empty, negative and
  // non-numeric skips start from the first alias. The largest int must give an empty page,
  // although adding a page length to it would overflow.
  struct {
    const char* skip;
    int rows;
    const char* first;
  } cases[] = {
      {"25", 5, "525"},  {"30", 0, ""},    {"", 25, "500"},
      {"-3", 25, "500"}, {"x", 25, "500"}, {"2147483647", 0, ""},
      {"29", 1, "529"},
  };
  for (auto& c : cases) {
    session.variable(str("skip")) = str(c.skip);
    std::string out = list();
    EXPECT_EQ(count_of(out, "<tr "), c.rows) << c.skip;
    // The first cell of the page must be the expected alias; an empty page has no cell to compare.
    if (c.rows)
      EXPECT_EQ(out.find(std::string("<td>") + c.first + "</td>"),
                out.find("<td>"))
          << c.skip;
  }
}

TEST_F(AccountList, AliasesListedOnceEachWithDeleteLinks) {
  // Gives extension 201 a second alias, 9201, which must get a row of its own that also shows 201
  // in escaped angle brackets.
  int second = user_alias.new_row(false);
  user_alias.set(second, col_user, str(ext[1], 1), false, false);
  user_alias.set(second, col_domain, str(d1, 1), false, false);
  user_alias.set(second, col_name, str("9201"), false, false);
  user_alias.set(second, col_display, str("9201"), true, false);
  rebuild_domain_index(d1);
  set_extension(ext[1], col_first_name, "Ann");
  set_extension(ext[1], col_display_name, "Lee");
  set_extension(ext[1], col_admin, "true");
  std::string out = list();
  std::string u = std::to_string(ext[1]);
  EXPECT_NE(out.find("<td>201*</td><td>extensions (Ann Lee)</td>"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("<td>9201 &#60;201&#62;*</td><td>extensions (Ann Lee)"),
            std::string::npos)
      << out;
  // Both rows edit the same account, but each deletes by its own alias row. The closing quote in
  // the search keeps id 1 from matching id 12.
  EXPECT_EQ(count_of(out, "dom_edit.htm?id=" + u + "\""), 2);
  EXPECT_EQ(
      count_of(out, "?delalias=" + std::to_string(alias_of(ext[1])) + "\""), 1);
  EXPECT_EQ(count_of(out, "?delalias=" + std::to_string(second) + "\""), 1);
  // no delete right for a domain administrator when ac_dom_admin is false
  setting_values[setting_ac_dom_admin] = str("false");
  EXPECT_EQ(count_of(list(), "delalias"), 0);
  session.level = level_system_admin;
  EXPECT_GT(count_of(list(), "delalias"), 0);
}

TEST_F(AccountList, UnknownTypeLoggedAndDashPageEmpty) {
  // A type without an edit page entry loses its row and logs a line; a dash as the page keeps the
  // row but leaves it without links.
  edit.erase(str("callingcards"));
  edit[str("attendants")] = str("-");
  std::string out = list();
  EXPECT_EQ(count_log("Unknown account type callingcards"), 1);
  EXPECT_EQ(out.find("<td>800</td>"), std::string::npos);
  EXPECT_NE(out.find("<td>100</td><td>attendants (Reception)</td><td></td>"
                     "<td></td><td></td></tr>"),
            std::string::npos)
      << out;
}

TEST_F(AccountList, StateOfExtensionsFlagsAndLines) {
  // 202's two registrations: the first with a script address, the second
  // with a web address and markup
  auto regs = registrations.select(col_fuser, str("202"), table::all, 0, false);
  ASSERT_EQ(regs.size(), 2u);
  int r1 = *regs.begin(), r2 = *regs.rbegin();
  for (int r : regs)
    registrations.set(r, col_tuser, str(ext[2], 1), true, false);
  registrations.set(r1, col_www, str("javascript:alert(1)"), true, false);
  // Of the two addresses only the http one becomes a link, labelled with its place 2 in the list;
  // the javascript one is printed as plain text. The quote and angle brackets must come out
  // escaped, or they would end the href attribute.
  registrations.set(r2, col_www, str("http://x/\"><script>"), true, false);
  set_extension(ext[2], col_dnd, "true");
  account_list_hooks.mailbox_counts = [](int, int& fresh, int& heard) {
    fresh = 3;
    heard = 5;
  };
  srvflags.set(flag_row, col_state, str::t, true, false);
  std::string out = list();
  // The hooks outlive this test, so the counts go back to zero as soon as the page is made.
  account_list_hooks.mailbox_counts = [](int, int& f, int& h) { f = h = 0; };
  EXPECT_NE(out.find("<td>2 Regs (javascript:alert(1) <a "
                     "href=\"http://x/&#34;&#62;&#60;script&#62;\" "
                     "target=\"_blank\">2</a>), 3/5 Msg <img "
                     "src=\"img/dnd.gif\"></td>"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("<script>"), std::string::npos);
  EXPECT_NE(out.find("<td>150</td><td>srvflags</td><td>Set</td>"),
            std::string::npos)
      << out;
}

TEST_F(AccountList, CoLineSeizureAndCall) {
  int line = colines.new_row(false);
  colines.set(line, col_trunk, str(t1, 1), false, false);
  colines.set(line, col_user, str(ext[3], 1), false, false);
  // The current time keeps the seizure fresh. With no call attached yet, the state is the seizing
  // user's alias in brackets, [203].
  colines.set(line, col_ts, rtimestamp::now().to_hex(), true, false);
  int u = add_account(d1, t_colines, "700", line);
  rebuild_domain_index(d1);
  // a fresh seizure shows who seized the line
  std::string out = list();
  EXPECT_NE(out.find("<td>700</td><td>colines (T1)</td><td>[203]</td>"),
            std::string::npos)
      << out;
  // a seizure long past its time is released by the view
  colines.set(line, col_ts, str(), true, false);
  // Listing writes here as well as reads: it finds the seizure expired and clears the line's user.
  out = list();
  EXPECT_NE(out.find("<td>700</td><td>colines (T1)</td><td></td>"),
            std::string::npos)
      << out;
  EXPECT_TRUE(colines.get(line, col_user).empty() ||
              colines.get(line, col_user) == "0");
  // a line in a call shows both ends' users
  int c = calls.new_row(false);
  // The state shows just the user parts of the two addresses, 201 and a&b, with the hosts dropped
  // and the ampersand escaped.
  calls.set(c, col_from, str("<sip:201@d1.example>"), false, false);
  calls.set(c, col_to, str("<sip:a&b@x.example>"), true, false);
  colines.set(line, col_call, str(c, 1), true, false);
  out = list();
  EXPECT_NE(out.find("<td>colines (T1)</td><td>201 a&#38;b</td>"),
            std::string::npos)
      << out;
  // a call that is gone: logged, no state
  calls.delete_row(c);
  // The line still holds the number of the deleted call, so the list has to cope with a reference
  // that leads to no row.
  out = list();
  EXPECT_NE(out.find("<td>colines (T1)</td><td></td>"), std::string::npos);
  EXPECT_EQ(count_log("Clearing CO line 700"), 1);
  (void)u;
}

TEST_F(AccountList, NoIndexNoRows) {
  // A domain number without an index yields an empty string, not a page with an empty table.
  session.variable(str("domain")) = str("4242");
  EXPECT_EQ(list(), "");
}

}  // namespace
