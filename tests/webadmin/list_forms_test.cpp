// The dial-plan editor, button pages, call list, trunk and address-book
// lists and their form loaders.
#include <gtest/gtest.h>

#include <string>

#include "../support/pbx_config.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "web/http_session.h"
#include "webadmin/adrbook_lists.h"
#include "webadmin/button_pages.h"
#include "webadmin/call_list.h"
#include "webadmin/list_pages.h"

namespace {

std::string t(const str& v) { return std::string(v.data(), v.length()); }

// The search resumes one character after each hit, so overlapping matches count separately: "aa"
// occurs twice in "aaa".
int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t p = text.find(part); p != std::string::npos;
       p = text.find(part, p + 1))
    ++n;
  return n;
}

struct ListForms : pbx_config {
  http_session session;
  // The base fixture is set up first because the session takes its domain from d1.
  void SetUp() override {
    pbx_config::SetUp();
    session.level = level_domain_admin;
    session.variable(str("domain")) = str(d1, 1);
  }
  // Writes the values one by one and saves the row once at the end. The returned row number is
  // what the pages put into their links and field values.
  int row(table& tab, std::initializer_list<std::pair<str, str>> values) {
    int r = tab.new_row(false);
    for (auto& v : values) tab.set(r, v.first, v.second, false, false);
    tab.save_row(r, false);
    return r;
  }
  // Trunk is passed as text because it may be a mark such as "-", "+" or "*" as well as a trunk's
  // row number.
  int rule(int plan, const char* pref, const char* trunk,
           const char* pattern = "x") {
    return row(dial_plan_entry, {{col_id, str(plan, 1)},
                                 {col_preference, str(pref)},
                                 {col_trunk, str(trunk)},
                                 {col_pattern, str(pattern)},
                                 {col_replacement, str("r")}});
  }
  // Renders the plan as seen from d1, whichever domain owns it. The one-letter labels keep the
  // trunk options easy to find: "+" is shown as P, and an empty trunk or one that is not offered
  // as O.
  std::string entries(int plan) {
    return t(html_dial_plan_entries(d1, str(plan, 1), str("M"), str("P"),
                                    str("S"), str("O")));
  }
};

TEST_F(ListForms, DialPlanRulesByPreferenceIndexedByRow) {
  int plan = row(dial_plan, {{col_domain, str(d1, 1)}, {col_name, str("p")}});
  // The preferences are chosen so that text order and numeric order differ: as text "200" comes
  // before "50". "abc" has no number and sorts as 0, and the two rules with 50 keep their row
  // order.
  int r4 = rule(plan, "50", "-");
  int r7 = rule(plan, "200", "+");
  int r9 = rule(plan, "50", "*");
  int rx = rule(plan, "abc", std::to_string(t1).c_str());
  std::string out = entries(plan);
  // Looks for the hidden field that ties a form index to a table row. Index and row are matched
  // together, so a rule rendered under the wrong index is not found at all.
  auto at = [&](int r, int i) {
    return out.find("name=dpz" + std::to_string(i) + " value=\"" +
                    std::to_string(r) + "\">");
  };
  // indexes by row, page order by preference, the new rule among key 0
  ASSERT_NE(at(r4, 1), std::string::npos);
  ASSERT_NE(at(r7, 2), std::string::npos);
  ASSERT_NE(at(r9, 3), std::string::npos);
  ASSERT_NE(at(rx, 4), std::string::npos);
  ASSERT_NE(at(0, 0), std::string::npos);
  // The expected page order is rx, the new rule, r4, r9, r7, which are the indexes 4, 0, 1, 3, 2.
  // The asserts have to come first: npos is the largest size_t, so a missing right-hand field
  // would pass a less-than check.
  EXPECT_LT(at(rx, 4), at(0, 0));
  EXPECT_LT(at(0, 0), at(r4, 1));
  EXPECT_LT(at(r4, 1), at(r9, 3));
  EXPECT_LT(at(r9, 3), at(r7, 2));
  // Four stored rules plus the empty row for a new one.
  EXPECT_EQ(count_of(out, "<tr class=\"normalText\">"), 5);
  // the new rule: preference 100, its empty trunk value selected
  EXPECT_NE(out.find("<input name=\"dpa0\" value=\"100\" class=\"inputtiny\">"),
            std::string::npos);
  EXPECT_NE(out.find("<option value=\"\" selected>O</option>"),
            std::string::npos);
  EXPECT_NE(out.find("<option value=\"+\" selected>P</option>"),
            std::string::npos);
}

TEST_F(ListForms, DialPlanTrunkChoicesAndEscaping) {
  int plan = row(dial_plan, {{col_domain, str(d1, 1)}, {col_name, str("p")}});
  // The trunks cover each way of being offered or left out: a global trunk of d2 is offered in d1,
  // T1 is both global and d1's own and must not be listed twice, T2 belongs to d2 and is not
  // global, and In is d1's own but inbound.
  int global = add_trunk("G<lobal>", d2);
  trunks.set(global, col_global, str("true"), true, false);
  trunks.set(t1, col_global, str("true"), true, false);
  int inbound = add_trunk("In", d1);
  trunks.set(inbound, col_dir, str("i"), true, false);
  // The rule points at the inbound trunk, which is not offered. The O option then carries that
  // trunk's number and is selected, so saving the form unchanged does not lose the value.
  rule(plan, "1", std::to_string(inbound).c_str(), "a\"b>c");
  std::string out = entries(plan);
  EXPECT_EQ(count_of(out, ">T1</option>"), 2);  // once per row
  EXPECT_EQ(count_of(out, ">T2</option>"), 0);
  EXPECT_EQ(count_of(out, ">G&#60;lobal&#62;</option>"), 2);
  EXPECT_NE(out.find("<option value=\"" + std::to_string(inbound) +
                     "\" selected>O</option>"),
            std::string::npos);
  EXPECT_EQ(out.find(">In</option>"), std::string::npos);
  EXPECT_NE(out.find("value=\"a&#34;b&#62;c\""), std::string::npos);
  // a plan of another domain shows only the new rule
  int theirs = row(dial_plan, {{col_domain, str(d2, 1)}, {col_name, str("q")}});
  // The pattern text serves as a marker: it must not appear when d1 opens a plan of d2.
  rule(theirs, "5", "-", "secret");
  out = entries(theirs);
  EXPECT_EQ(count_of(out, "<tr "), 1);
  EXPECT_EQ(out.find("secret"), std::string::npos);
}

TEST_F(ListForms, ButtonProfilesOfTheDomain) {
  int mine =
      row(button_lists, {{col_domain, str(d1, 1)}, {col_name, str("Desk<1>")}});
  // Neither this profile of d2 nor the personal one below, which has a user, may appear in the
  // domain's list.
  row(button_lists, {{col_domain, str(d2, 1)}, {col_name, str("Theirs")}});
  row(button_lists, {{col_domain, str(d1, 1)},
                     {col_user, str(ext[1], 1)},
                     {col_name, str("Personal")}});
  // The copy and delete links point back to the current page, taken from this variable without its
  // leading slashes and its query. The edit page loses its query as well, so ?a=b does not end up
  // in front of ?button=.
  session.variable(str("filename")) = str("//dom_buttons.htm?x=1");
  std::string m = std::to_string(mine);
  EXPECT_EQ(
      t(html_buttons_page(session, str("dom_buttons_edit.htm?a=b"))),
      "<tr class=\"dual_row1\"><td>Desk&#60;1&#62;</td><td><a "
      "href=\"dom_buttons_edit.htm?button=" +
          m +
          "\"><img src=\"img/edit_trans.gif\"></a> <a "
          "href=\"dom_buttons.htm?bc=" +
          m +
          "\" onclick=\"return confirm_copy();\"><img "
          "src=\"img/copy_trans.gif\"></a> <a href=\"dom_buttons.htm?bd=" +
          m +
          "\" onclick=\"return confirm_delete();\"><img "
          "src=\"img/delete_trans.gif\"></a></td></tr>\r\n");
  // Without the page's own name the links cannot be built; the result is an empty string and one
  // log entry.
  session.variables.erase(str("filename"));
  EXPECT_EQ(t(html_buttons_page(session, str("e.htm"))), "");
  EXPECT_EQ(count_log("Missing session variables"), 1);
}

TEST_F(ListForms, ButtonRowsSortedAndDerivedColumnsWritten) {
  int p = row(button_lists, {{col_domain, str(d1, 1)}, {col_name, str("P")}});
  auto button = [&](const char* n, const char* type, const char* par) {
    return row(buttons, {{col_profile, str(p, 1)},
                         {col_number, str(n)},
                         {col_type, str(type)},
                         {col_parameter, str(par)}});
  };
  // Created out of order, with numbers that sort differently as text: the page must show 2, 10,
  // 120 and then x, which is not a number.
  int b10 = button("10", "blf", "202");
  int b2 = button("2", "dnd", "202");
  int bx = button("x", "speed", "\"q\"");
  int b120 = button("120", "blf", "nobody");
  // In each option the first word is the type stored in the button, and the rest is the label
  // shown.
  std::vector<str> options = {str("blf Busy <lamp>"), str("dnd DND")};
  std::string out = t(html_button_rows(d1, str(p, 1), options));
  // The closing quote is part of the search, so row 1 does not match a field of row 12. Row 0 is
  // the entry for a new button and comes first.
  auto at = [&](int r) {
    return out.find("name=\"a" + std::to_string(r) + "\"");
  };
  EXPECT_LT(at(0), at(b2));
  EXPECT_LT(at(b2), at(b10));
  EXPECT_LT(at(b10), at(b120));
  EXPECT_LT(at(b120), at(bx));
  // Rendering the rows also writes to the table. A blf button whose parameter names an account
  // gets that account's row as its user; a dnd button with the same parameter and a blf button
  // with an unknown name get "0".
  EXPECT_EQ(buttons.get(b10, col_user), str(ext[2], 1));
  EXPECT_EQ(buttons.get(b2, col_user), "0");
  EXPECT_EQ(buttons.get(b120, col_user), "0");
  EXPECT_EQ(buttons.get(b10, col_line), "202");
  EXPECT_NE(out.find("<input name=\"c" + std::to_string(bx) +
                     "\" value=\"&#34;q&#34;\">"),
            std::string::npos);
  EXPECT_NE(
      out.find("<option value=\"blf\" selected>Busy &#60;lamp&#62;</option>"),
      std::string::npos);
  // seen from another domain: only the new button, nothing written
  buttons.set(b10, col_user, str(), true, false);
  // The user column was emptied beforehand because the first rendering had filled it. That it is
  // still empty afterwards shows that a request from d2 writes nothing.
  out = t(html_button_rows(d2, str(p, 1), options));
  EXPECT_EQ(count_of(out, "<tr "), 1);
  EXPECT_EQ(buttons.get(b10, col_user), "");
}

TEST_F(ListForms, CallListPrimaryLegsWithTrunksAndLevels) {
  int trunk = add_trunk("Out<1>", d1);
  // The level is the second word of a statistics column: "x 2048" gives (-6.0), while "x" has no
  // second word and adds nothing.
  int c1 = row(calls, {{col_domain, str(d1, 1)},
                       {col_id, str("call-1")},
                       {col_from, str("\"Al & Co\" <sip:201@d1.example>")},
                       {col_to, str("<sip:5551234@d1.example>")},
                       {col_start, str("1236262029.500")},
                       {col_state, str("talking <ok>")},
                       {col_stat0, str("x 2048")},
                       {col_stat1, str("x")}});
  // This second leg refers to the first by its call id. It gets no row of its own and only
  // supplies the trunk name shown in brackets after the called number.
  row(calls, {{col_domain, str(d1, 1)},
              {col_reference, str("call-1")},
              {col_trunk, str(trunk, 1)}});
  int c3 = row(calls, {{col_domain, str(d2, 1)},
                       {col_from, str("<sip:1@d2.example>")},
                       {col_to, str("<sip:2@d2.example>")}});
  // With true the list is limited to d1; with false it also has the call of d2. That makes two
  // rows and not three, since the leg with a reference is never counted.
  std::string html = t(html_call_list(true, str("reg_status.htm"), d1));
  EXPECT_EQ(count_of(html, "<tr "), 1);
  EXPECT_NE(html.find("<td>Al &#38; Co (201)</td><td>5551234 [Out&#60;1&#62;]"
                      "</td><td>talking &#60;ok&#62;</td><td><a "
                      "href=\"reg_status.htm?delete_call=" +
                      std::to_string(c1) +
                      "\"><img src=\"img/delete_trans.gif\"></a> (-6.0)</td>"),
            std::string::npos)
      << html;
  EXPECT_EQ(count_of(t(html_call_list(false, str("p"), d1)), "<tr "), 2);
  // The XML form uses named entities where the HTML form uses numeric ones, and carries the same
  // caller, trunk and level texts.
  std::string xml = t(xml_call_list(false, str(), d1));
  EXPECT_EQ(xml.find("<Calls><Call><Start>"), 0u);
  EXPECT_NE(xml.find("<From>Al &amp; Co (201)</From><To>5551234 "
                     "[Out&lt;1&gt;]</To><State>talking &lt;ok&gt;</State>"
                     "<Index>" +
                     std::to_string(c1) + "</Index><Gain> (-6.0)</Gain>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<Index>" + std::to_string(c3) + "</Index>"),
            std::string::npos);
  EXPECT_EQ(xml.substr(xml.size() - 8), "</Calls>");
  calls.clear();
  // With no calls the outer element must still be there, so that a reader gets well-formed XML.
  EXPECT_EQ(t(xml_call_list(true, str(), d1)), "<Calls></Calls>");
}

TEST_F(ListForms, TrunkListStatusLinksAndOrder) {
  trunks.clear();
  // Created as b, a, c so that the order by name cannot come from the row order.
  int b = add_trunk("b", d1), a = add_trunk("a<&", d1), c = add_trunk("c", d1);
  add_trunk("other", d2);
  // A register trunk shows its status with the detail in parentheses and gets a REGISTER link. The
  // gateway trunk c has a status too, but its cell stays empty.
  trunks.set(b, col_type, str("register"), false, false);
  trunks.set(b, col_status, str("200 OK"), false, false);
  trunks.set(b, col_minor, str("Refresh interval 1800 seconds"), true, false);
  trunks.set(c, col_type, str("gateway"), false, false);
  trunks.set(c, col_status, str("503 <x>"), true, false);
  std::string out = t(html_trunk_list(d1, str("dom_trunks.htm"),
                                      str("dom_trunk_edit.htm"), true));
  std::string rb = std::to_string(b), ra = std::to_string(a);
  EXPECT_EQ(out.find("<tr class=\"dual_row1\"><td>a&#60;&#38; (" + ra + ")"),
            0u)
      << out;
  EXPECT_NE(out.find("<tr class=\"dual_row2\"><td>b (" + rb +
                     ")</td><td>200 OK (Refresh interval 1800 seconds)</td>"),
            std::string::npos);
  EXPECT_NE(out.find("<a href=\"dom_trunks.htm?trunkreg=" + rb +
                     "\">REGISTER</a></td></tr>"),
            std::string::npos);
  EXPECT_NE(out.find("<tr class=\"dual_row1\"><td>c (" + std::to_string(c) +
                     ")</td><td></td>"),
            std::string::npos);
  EXPECT_EQ(count_of(out, "REGISTER"), 1);
  // The three edit links are counted with the equals sign, so the trunkreg link is not among them.
  EXPECT_EQ(count_of(out, "dom_trunk_edit.htm?trunk="), 3);
  EXPECT_EQ(out.find("other"), std::string::npos);
  // With the last argument false the links to the edit page disappear, and each row has two empty
  // cells in front of the centred one.
  std::string locked = t(html_trunk_list(d1, str("p"), str("e"), false));
  EXPECT_EQ(count_of(locked, "<td></td><td></td><td align=center>"), 3);
  EXPECT_EQ(count_of(locked, "?trunk="), 0);
  EXPECT_EQ(t(html_trunk_rows(str(d1, 1), str("<td>$2=$1</td>"))),
            "<tr class=\"dual_row1\"><td>a&#60;&#38;=" + ra +
                "</td></tr>\r\n<tr class=\"dual_row2\"><td>b=" + rb +
                "</td></tr>\r\n<tr class=\"dual_row1\"><td>c=" +
                std::to_string(c) + "</td></tr>\r\n");
}

TEST_F(ListForms, TrunkFormFromTheDomainsRowWithoutPassword) {
  // The password is stored in the row, so the empty reg_pass below shows that the loader does not
  // hand it to the form.
  trunks.set(t1, col_reg_pass, str("secret"), false, false);
  trunks.set(t1, col_global, str("true"), false, false);
  trunks.set(t1, col_reg_registrar, str("sip.example"), false, false);
  trunks.set(t1, col_dtmf, str("rfc2833"), true, false);
  load_trunk_form(session, t1);
  EXPECT_EQ(session.variable(str("trunk")), str(t1, 1));
  EXPECT_EQ(session.variable(str("name")), "T1");
  EXPECT_EQ(session.variable(str("reg_global")), "true");
  EXPECT_EQ(session.variable(str("reg_registrar")), "sip.example");
  EXPECT_EQ(session.variable(str("dtmf")), "rfc2833");
  EXPECT_EQ(session.variable(str("reg_pass")), "");
  // another domain's trunk fills nothing
  load_trunk_form(session, t2);
  // The requested number is kept even when the row is refused. The same session still held T1's
  // values, so the empty fields show that the loader clears what an earlier form left behind.
  EXPECT_EQ(session.variable(str("trunk")), str(t2, 1));
  EXPECT_EQ(session.variable(str("name")), "");
  EXPECT_EQ(session.variable(str("reg_registrar")), "");
}

struct AdrbookLists : ListForms {
  // An empty user makes the entry a shared one of the domain, and domain 0 stands for d1.
  int entry(const char* number, const char* first, const char* name,
            const char* user = "", int domain = 0) {
    return row(adrbook, {{col_domain, str(domain ? domain : d1, 1)},
                         {col_user, str(user)},
                         {col_number, str(number)},
                         {col_first, str(first)},
                         {col_name, str(name)}});
  }
  // The 0 after the domain asks for shared entries, not those of one user. An empty edit page
  // leaves out the delete links.
  std::string shared(const char* search, int max, const char* edit = "e.htm") {
    return t(html_adrbook_list(d1, 0, str(search), max, true, str("p.htm"),
                               str(edit)));
  }
};

TEST_F(AdrbookLists, FirstEntriesByShownNumberAndFilter) {
  entry("300", "C", "Smith");
  entry("100", "A", "Jones");
  entry("200", "B", "<b>");
  entry("400", "D", "x");
  entry("999", "E", "theirs", "", d2);
  // The entries were created as 300, 100, 200, 400. Getting 100 and 200 shows that sorting comes
  // before the limit is applied.
  std::string out = shared("", 2);
  EXPECT_EQ(count_of(out, "<tr "), 2);
  EXPECT_LT(out.find("<td>100</td>"), out.find("<td>200</td>"));
  EXPECT_NE(out.find("<td>200</td><td>B</td><td>&#60;b&#62;</td>"),
            std::string::npos);
  // A limit of 0 means no limit, not an empty list; the entry of d2 stays out in either case.
  EXPECT_EQ(count_of(shared("", 0), "<tr "), 4);
  // The search also looks inside names and numbers: "smi" finds Smith, since the entry is compared
  // in lower case but the search text is taken as given, and "0" occurs in all four numbers.
  EXPECT_EQ(count_of(shared("smi", 10), "<tr "), 1);
  EXPECT_EQ(count_of(shared("SMI", 10), "<tr "), 0);  // upper case: nothing
  EXPECT_EQ(count_of(shared("0", 10), "<tr "), 4);
  EXPECT_EQ(count_of(shared("", 10, ""), "adrbookdel"), 0);
}

TEST_F(AdrbookLists, PersonalEntriesAndTheFormLoader) {
  std::string owner = std::to_string(ext[1]);
  // Four owners are covered: the user, the whole domain, another user of the domain, and another
  // domain. The personal list shows the first of them alone, without the shared entry.
  int mine = entry("555", "Ann", "Own", owner.c_str());
  int shared_row = entry("556", "Sh", "Ared");
  int other_user = entry("557", "Not", "Yours", std::to_string(ext[2]).c_str());
  int theirs = entry("558", "Other", "Domain", "", d2);
  std::string personal = t(html_adrbook_list_personal(
      d1, ext[1], str(""), 10, false, str("p"), str("e")));
  EXPECT_EQ(count_of(personal, "<tr "), 1);
  EXPECT_NE(personal.find("img/pac_edit_adr.png"), std::string::npos);
  EXPECT_NE(personal.find("<td>Ann</td><td>Own</td>"), std::string::npos);
  // the form: a shared entry of the domain, one's own personal entry
  session.level = level_user;
  // At user level the id in the session decides whose personal entries may be loaded.
  session.variable(str("id")) = str(ext[1], 1);
  load_adrbook_form(session, shared_row);
  EXPECT_EQ(session.variable(str("last")), "Ared");
  load_adrbook_form(session, mine);
  EXPECT_EQ(session.variable(str("first")), "Ann");
  EXPECT_EQ(session.variable(str("number")), "555");
  // The session still holds Ann and 555 from the load before, so a refused row has to empty these
  // fields and not merely skip them. The requested number stays in adrbook.
  for (int r : {other_user, theirs}) {
    load_adrbook_form(session, r);
    EXPECT_EQ(session.variable(str("adrbook")), str(r, 1));
    EXPECT_EQ(session.variable(str("first")), "");
    EXPECT_EQ(session.variable(str("number")), "");
  }
}

TEST_F(AdrbookLists, MusicOnHoldForm) {
  int m = row(mohs, {{col_name, str("Jazz")},
                     {col_type, str("file")},
                     {col_file, str("moh/jazz.wav")},
                     {col_string, str("hidden")},
                     {col_domain, str(d1, 1)}});
  load_moh_form(session, m);
  EXPECT_EQ(session.variable(str("moh_id")), str(m, 1));
  EXPECT_EQ(session.variable(str("moh_name")), "Jazz");
  EXPECT_EQ(session.variable(str("moh_file")), "moh/jazz.wav");
  EXPECT_EQ(session.variable(str("moh_domain")), str(d1, 1));
  // Row 0 clears the whole form, including the id, so nothing of Jazz remains.
  load_moh_form(session, 0);
  for (const char* v :
       {"moh_id", "moh_name", "moh_type", "moh_file", "moh_domain"})
    EXPECT_EQ(session.variable(str(v)), "") << v;
}

}  // namespace
