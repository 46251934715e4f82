// The voicemail, music-on-hold and access-list rows.
#include <gtest/gtest.h>

#include <string>

#include "../support/pbx_config.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/time_zones.h"
#include "web/dictionary.h"
#include "web/local_time.h"
#include "webadmin/list_pages.h"

namespace {

// Fills the message, music-on-hold and access-list tables directly, renders them with the list
// functions and compares the returned HTML text. The row numbers handed back by the tables are
// looked for again in the links, so the tests need no fixed numbers. Icon files and the row colour
// come from setting_values and the access-list texts from the dictionary, so a test sets these
// before it renders. The str results are converted to std::string, which gtest can compare and
// print.
std::string t(const str& v) { return std::string(v.data(), v.length()); }

// The search resumes one character after each hit, so overlapping matches count too: "aa" in "aaa"
// gives 2. The part must not be empty, since an empty one matches at every position.
int count_of(const std::string& s, const std::string& part) {
  int n = 0;
  for (size_t p = s.find(part); p != std::string::npos; p = s.find(part, p + 1))
    ++n;
  return n;
}

struct MessageLists : pbx_config {
  // The dictionary lives outside the fixture, so texts parsed by one test would otherwise still be
  // found by the next.
  void TearDown() override {
    dictionary_clear();
    pbx_config::TearDown();
  }
  // Returns the row number, which the delete and play links carry. The duration is fixed at 65
  // seconds, which a list shows as 01:05.
  int add_message(int account, const char* start, const char* from,
                  const char* is_new = "", const char* urgent = "",
                  const char* type = "") {
    int r = messages.new_row(false);
    messages.set(r, col_user, str(account, 1), false, false);
    messages.set(r, col_start, str(start), false, false);
    messages.set(r, col_from, str(from), false, false);
    messages.set(r, col_duration, str("65"), false, false);
    messages.set(r, col_new, str(is_new), false, false);
    messages.set(r, col_urgent, str(urgent), false, false);
    messages.set(r, col_type, str(type), false, false);
    return r;
  }
};

TEST_F(MessageLists, RowsAlternateOldestFirstOnlyTheAccounts) {
  int a = ext[1];
  int m1 = add_message(a, "1700000000", "<sip:202@d1.example>");
  // This message of another account lies between the others in time. If it leaked into the list,
  // there would be four rows instead of three.
  add_message(ext[2], "1700000050", "<sip:203@d1.example>");
  int m2 = add_message(a, "1700000100", "<sip:203@d1.example>");
  int m3 = add_message(a, "1700000200", "<sip:204@d1.example>");
  std::string out = t(html_message_list(a, str("usr_mailbox.htm")));
  // The closing quote belongs to the pattern: without it, row 1 would also match a link to row 10.
  size_t p1 = out.find("msgdel=" + std::to_string(m1) + "\"");
  size_t p2 = out.find("msgdel=" + std::to_string(m2) + "\"");
  size_t p3 = out.find("msgdel=" + std::to_string(m3) + "\"");
  ASSERT_NE(p1, std::string::npos) << out;
  EXPECT_LT(p1, p2);
  EXPECT_LT(p2, p3);
  EXPECT_EQ(count_of(out, "<tr class=\"dual_row1\">"), 2) << out;
  EXPECT_EQ(count_of(out, "<tr class=\"dual_row2\">"), 1) << out;
  // The row end is 7 characters long, five for the tag and two for the line break, so the second
  // row must start directly behind the first.
  EXPECT_EQ(out.find("<tr class=\"dual_row2\">"), out.find("</tr>\r\n") + 7);
  EXPECT_EQ(count_of(out, "</tr>\r\n"), 3);
  // The expected time is formatted in the account's own zone, so the test does not depend on the
  // zone of the machine.
  std::string time =
      t(format_local_time(str("1700000000"), account_time_zone(a)));
  // Searching backwards from position 0 can match only at the start, so a result of 0 means that
  // the text begins with this row.
  EXPECT_EQ(out.rfind("<tr class=\"dual_row1\"><TD>" + time +
                          "</TD><TD>202</TD><TD align=right>01:05</TD><TD> "
                          "<A href=\"usr_mailbox.htm?msgdel=",
                      0),
            0u)
      << out;
  EXPECT_EQ(t(html_message_list(ext[3], str("p.htm"))), "");
}

TEST_F(MessageLists, IconsInOrderInBothStyles) {
  int a = ext[1];
  // Each icon setting gets a file name of its own, so the order of the icons can be read from the
  // output.
  setting_values[setting_html_new_transparent] = str("N.gif");
  setting_values[setting_html_urgent_transparent] = str("U.gif");
  setting_values[setting_html_private_transparent] = str("P.gif");
  setting_values[setting_html_record_transparent] = str("R.gif");
  setting_values[setting_html_delete_transparent] = str("D.gif");
  setting_values[setting_html_speaker_transparent] = str("S.gif");
  int m = add_message(a, "1700000000", "<sip:202@d1.example>", "true", "urgent",
                      "rec");
  std::string ms = std::to_string(m);
  std::string admin = t(html_message_list(a, str("m.htm")));
  // One unbroken pattern covers the whole cell: delete and play links first, then the new, urgent
  // and record icons. An icon added, lost or moved breaks the match.
  EXPECT_NE(
      admin.find("<TD> <A href=\"m.htm?msgdel=" + ms +
                 "\" onclick=\"return confirm_delete();\"><IMG src=\"D.gif\">"
                 "</A> <A href=\"message.wav?msg=" +
                 ms +
                 "\"><IMG src=\"S.gif\"></A> <IMG src=\"N.gif\"> <IMG "
                 "src=\"U.gif\"> <IMG src=\"R.gif\"></TD></tr>\r\n"),
      std::string::npos)
      << admin;
  // For the same message the personal style takes delete, play and new from fixed image files,
  // while urgent and record still come from the settings.
  std::string personal = t(html_message_list_personal(a, str("m.htm")));
  EXPECT_NE(
      personal.find(
          "<TD> <A href=\"m.htm?msgdel=" + ms +
          "\" onclick=\"return confirm_delete();\"><IMG class=\"multi\" "
          "alt=\"delete\" src=\"img/pac_del_adr.png\"></A> <A "
          "href=\"message.wav?msg=" +
          ms +
          "\"><IMG class=\"multi\" alt=\"Play\" src=\"img/pac_speaker.png\">"
          "</A> <IMG class=\"multi\" alt=\"New\" src=\"img/pac_new_vm.png\"> "
          "<IMG class=\"multi\" alt=\"Urgent\" src=\"U.gif\"> <IMG "
          "class=\"multi\" alt=\"Record\" src=\"R.gif\"></TD></tr>\r\n"),
      std::string::npos)
      << personal;
  // The personal style reads no other icon setting.
  for (const char* other : {"D.gif", "S.gif", "N.gif"})
    EXPECT_EQ(personal.find(other), std::string::npos) << other;

  // The same row is changed in place: private replaces urgent, and the new and record marks go
  // away.
  messages.set(m, col_urgent, str("private"), false, false);
  messages.set(m, col_new, str("false"), false, false);
  messages.set(m, col_type, str("call"), false, false);
  admin = t(html_message_list(a, str("m.htm")));
  // The pattern runs from the end of the play link to the end of the cell, so it also shows that
  // no record icon is left.
  EXPECT_NE(admin.find("\"></A> <IMG src=\"P.gif\"></TD>"), std::string::npos)
      << admin;
  EXPECT_EQ(admin.find("U.gif"), std::string::npos);
  EXPECT_EQ(admin.find("N.gif"), std::string::npos);
  personal = t(html_message_list_personal(a, str("m.htm")));
  EXPECT_NE(personal.find("</A> <IMG class=\"multi\" alt=\"Private\" "
                          "src=\"P.gif\"></TD>"),
            std::string::npos)
      << personal;
}

TEST_F(MessageLists, CallerAndPageAreEscaped) {
  int a = ext[1];
  // The caller's display name holds a backslash-escaped quote, so the markup behind it is still
  // part of the quoted name and reaches the caller column.
  add_message(a, "1700000000",
              "\"\\\"><script>alert(1)</script>\" <sip:202@d1.example>");
  // The page name goes into the href attribute, where a raw quote would end the value early.
  std::string out = t(html_message_list(a, str("m.htm\"><b>")));
  EXPECT_EQ(out.find("<script>"), std::string::npos) << out;
  EXPECT_EQ(out.find("<b>"), std::string::npos) << out;
  // Special characters become decimal references: 60 stands for the opening angle bracket and 62
  // for the closing one.
  EXPECT_NE(out.find("&#60;script&#62;"), std::string::npos) << out;
  std::string personal = t(html_message_list_personal(a, str("m\".htm")));
  EXPECT_EQ(personal.find("<script>"), std::string::npos) << personal;
  EXPECT_NE(personal.find("href=\"m&#34;.htm?msgdel="), std::string::npos);
}

// Rows come out sorted by name, not in the order of entry: the opening angle bracket (60) sorts
// before C (67) and J (74). Two rows named Jazz give one line, whose link names the later row.
TEST_F(MessageLists, MusicOnHoldByNameLaterRowWins) {
  auto add = [](const char* name) {
    int r = mohs.new_row(false);
    mohs.set(r, col_name, str(name), false, false);
    return r;
  };
  int classic = add("Classic");
  add("Jazz");
  int jazz2 = add("Jazz");
  int odd = add("<x>$d&");
  std::string out = t(html_moh_list(str("reg_moh.htm")));
  EXPECT_EQ(out,
            "<tr class=\"dual_row2\"><TD><a href=\"reg_moh.htm?editmoh=" +
                std::to_string(odd) +
                "\">&#60;x&#62;&#36;d&#38;</a></TD></tr>\r\n"
                "<tr class=\"dual_row2\"><TD><a href=\"reg_moh.htm?editmoh=" +
                std::to_string(classic) +
                "\">Classic</a></TD></tr>\r\n"
                "<tr class=\"dual_row2\"><TD><a href=\"reg_moh.htm?editmoh=" +
                std::to_string(jazz2) + "\">Jazz</a></TD></tr>\r\n");
  mohs.clear();
  EXPECT_EQ(t(html_moh_list(str("reg_moh.htm"))), "");
}

TEST_F(MessageLists, AccessListByPrefixThenAddress) {
  // Columns are separated by tabs: page, item, then one text per language named in the first line.
  // The access type serves as the item, looked up under the page's name.
  dictionary_parse(
      str("S\tI\ten\tde\nreg_access.htm\tallow\tAllowed\tErlaubt\n"
          "reg_access.htm\tdeny\t<Denied>\tGesperrt\n"));
  setting_values[setting_html_delete_transparent] = str("D.gif");
  // The colour goes to every other row starting with the first, so rows one and three have it and
  // row two is plain.
  setting_values[setting_html_toggle_color] = str("#abc");
  auto add = [](const char* adr, const char* mask, const char* type) {
    int r = accesslist.new_row(false);
    accesslist.set(r, col_adr, str(adr), false, false);
    accesslist.set(r, col_mask, str(mask), false, false);
    accesslist.set(r, col_type, str(type), false, false);
    return r;
  };
  // Entered in an order that differs from the expected one. The /8 network must come first
  // although as text "24" sorts before "8"; the two /24 networks are then ordered by address.
  int b = add("192.168.2.0", "24", "deny");
  int a = add("192.168.1.0", "24", "allow");
  int c = add("10.0.0.0", "8", "allow");
  auto row = [](const char* adr, const char* mask, const char* kind, int r) {
    return std::string("<td>") + adr + "/" + mask + "</td><td>" + kind +
           "</td><td><a href=\"reg_access.htm?da=" + std::to_string(r) +
           "\"><img src=\"D.gif\"></a></td>";
  };
  EXPECT_EQ(t(html_access_list(str("reg_access.htm"), str(""))),
            "<tr bgcolor=\"#abc\">" + row("10.0.0.0", "8", "Allowed", c) +
                "</tr>\r\n<tr>" + row("192.168.1.0", "24", "Allowed", a) +
                "</tr>\r\n<tr bgcolor=\"#abc\">" +
                row("192.168.2.0", "24", "&#60;Denied&#62;", b) + "</tr>\r\n");
  std::string de = t(html_access_list(str("reg_access.htm"), str("de")));
  EXPECT_NE(de.find("Erlaubt"), std::string::npos) << de;
  EXPECT_NE(de.find("Gesperrt"), std::string::npos) << de;
}

// A type without a dictionary text still gets its row, with an empty type cell, and the failed
// lookup is logged with page, item and language.
TEST_F(MessageLists, AccessListUnknownTypeEmptyAndLogged) {
  int r = accesslist.new_row(false);
  accesslist.set(r, col_adr, str("1.2.3.4<"), false, false);
  accesslist.set(r, col_mask, str("32"), false, false);
  accesslist.set(r, col_type, str("odd"), false, false);
  std::string out = t(html_access_list(str("reg_access.htm"), str("en")));
  EXPECT_NE(out.find("<td>1.2.3.4&#60;/32</td><td></td>"), std::string::npos)
      << out;
  EXPECT_TRUE(logged_at("Dictionary: Item reg_access.htm odd en not found", 5));
  accesslist.clear();
  EXPECT_EQ(t(html_access_list(str("reg_access.htm"), str("en"))), "");
}

}  // namespace
