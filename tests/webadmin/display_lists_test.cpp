// Display texts and the call-history rows.
#include <gtest/gtest.h>

#include <string>

#include "../support/pbx_config.h"
#include "config/name_lookups.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/timezone.h"
#include "web/embedded_files.h"
#include "webadmin/cdr_lists.h"
#include "webadmin/display_format.h"

namespace {

std::string t(const str& v) { return std::string(v.data(), v.length()); }

struct DisplayLists : pbx_config {
  void SetUp() override {
    pbx_config::SetUp();
    embedded_files_register_all();
    timezones_load(web_file(str("timezones.xml")));
  }
  int cdr_row(const char* ts, const char* dt, int fu, int tu,
              const char* type = "") {
    int r = cdr.new_row(false);
    cdr.set(r, col_d, str(d1, 1), false, false);
    cdr.set(r, col_f, str("\"Al\" <sip:201@d1.example>"), false, false);
    cdr.set(r, col_t, str("<sip:202@d1.example>"), false, false);
    if (fu) cdr.set(r, col_fu, str(fu, 1), false, false);
    if (tu) cdr.set(r, col_tu, str(tu, 1), false, false);
    cdr.set(r, col_ts, str(ts), false, false);
    cdr.set(r, col_dt, str(dt), false, false);
    cdr.set(r, col_y, str(type), false, false);
    return r;
  }
};

TEST_F(DisplayLists, AddressDisplay) {
  struct display_case {
    const char* address;
    int domain;
    const char* shown;
  } cases[] = {
      {"<sip:201@d1.example>", 1, "201"},
      {"<sip:201@other.example>", 1, "201@other.example"},
      {"<sip:201@other.example;user=phone>", 1, "201"},
      {"\"Alice\" <sip:201@other.example>", 1, "Alice (201@other.example)"},
      {"\"201\" <sip:201@d1.example>", 1, "201"},
      {"\"Bob\" <sip:201@d1.example>", 1, "Bob (201)"},
      {"\"Bob\" <sip:201@d1.example>", 0, "Bob (201@d1.example)"},
  };
  for (const display_case& c : cases)
    EXPECT_EQ(t(format_address_display(str(c.address), c.domain ? d1 : 0)),
              c.shown)
        << c.address;
}

TEST_F(DisplayLists, AddressLocalUser) {
  struct local_case {
    const char* address;
    const char* user;
  } cases[] = {
      {"<sip:201@d1.example>", "201"},
      {"\"Al\" <sip:201@D1.Example>;tag=x", "201"},
      {"sip:201@d1.example", "201"},
      {"<sip:201@other.example>", ""},
      {"<sip:+4930123@other.example;user=phone>", "+4930123"},
      {"<sip:555@other.example;user=Phone>", "555"},
      {"<sip:d1.example>", ""},
  };
  for (const local_case& c : cases)
    EXPECT_EQ(t(address_local_user(str(c.address), d1)), c.user) << c.address;
}

TEST_F(DisplayLists, DurationsPlaceholdersAndRows) {
  const char* durations[][2] = {{"", ""},
                                {"59", "00:59"},
                                {"3600", "1:00:00"},
                                {"3723", "1:02:03"},
                                {"125", "02:05"},
                                {"0", "00:00"}};
  for (auto& d : durations)
    EXPECT_EQ(t(format_duration(str(d[0]))), d[1]) << d[0];

  str text("a$eb$e$x");
  replace_placeholder(text, 'e', str("[$e]"));
  EXPECT_EQ(t(text), "a[$e]b[$e]$x");

  set_setting_raw(setting_html_edit_transparent, str("E.gif"));
  html_row_map rows;
  rows[str("b")] = str("<td><img src=\"$e\"></td>");
  rows[str("a")] = str("<td>1</td>");
  rows[str("c")] = str("<td>3</td>");
  EXPECT_EQ(t(html_table_rows(rows, true)),
            "<tr class=\"dual_row1\"><td>1</td></tr>\r\n"
            "<tr class=\"dual_row2\"><td><img src=\"E.gif\"></td></tr>\r\n"
            "<tr class=\"dual_row1\"><td>3</td></tr>\r\n");
  EXPECT_EQ(t(html_table_rows(rows, false)).find("dual_row1"),
            std::string::npos);
  EXPECT_EQ(t(html_table_rows(html_row_map(), true)), "");
}

TEST_F(DisplayLists, CallHistoryOfYesterdayOldestFirst) {
  // 2023-11-14 12:00 UTC and 2023-11-15 00:30 UTC; GMT is the zone.
  cdr_row("1699963200.0", "3725", ext[1], ext[2]);
  cdr_row("1700008200.0", "59", ext[2], ext[1], "mailbox");
  str count, total;
  // A report at 01:00 on the 15th holds the 14th.
  unsigned one_am = 1700010000;
  str rows =
      html_cdr_list_at(one_am, true, d1, 0, true, 1000, count, total, false);
  EXPECT_EQ(t(count), "1");
  EXPECT_EQ(t(total), "1:02:05");
  EXPECT_EQ(t(rows),
            "<tr class=\"dual_row1\"><td>2023/11/14 12:00:00</td><td>Al "
            "(201)</td><td>202</td><td>1:02:05</td></tr>\r\n");
  // At 13:00 on the 15th: that day's call, with " M".
  rows = html_cdr_list_at(one_am + 12 * 3600, true, d1, ext[2], true, 1000,
                          count, total, false);
  EXPECT_EQ(t(count), "1");
  EXPECT_NE(t(rows).find("<td>00:59 M</td>"), std::string::npos) << t(rows);
  // Without the filter both, oldest first; another domain gets nothing.
  rows =
      html_cdr_list_at(one_am, true, d1, 0, false, 1000, count, total, false);
  EXPECT_EQ(t(count), "2");
  EXPECT_LT(t(rows).find("2023/11/14"), t(rows).find("2023/11/15"));
  rows =
      html_cdr_list_at(one_am, true, d2, 0, false, 1000, count, total, false);
  EXPECT_EQ(t(count), "0");
  EXPECT_EQ(t(total), "0:00:00");
  EXPECT_EQ(t(rows), "");
  EXPECT_EQ(t(report_date(one_am, str())), "2023/11/14");
}

int count_of(const std::string& s, const std::string& part) {
  int n = 0;
  for (size_t p = s.find(part); p != std::string::npos; p = s.find(part, p + 1))
    ++n;
  return n;
}

TEST_F(DisplayLists, ExtensionHistoryBothDirectionsOwnDomainOnly) {
  std::vector<int> rows;
  for (int i = 0; i < 30; ++i) {
    rows.push_back(cdr_row("1699963200.0", "59", ext[1], ext[2]));
    rows.push_back(cdr_row("1699963300.0", "1", ext[3], ext[1]));
  }
  // A call of another domain that names the account.
  int foreign = cdr_row("1699963400.0", "7", ext[1], ext[2]);
  cdr.set(foreign, col_d, str(d2, 1), false, false);
  str count, total;
  std::string out = t(html_cdr_list_at(1700010000, true, d1, ext[1], false, 30,
                                       count, total, false));
  EXPECT_EQ(t(count), "59");
  EXPECT_EQ(t(total), "0:29:01");
  EXPECT_EQ(count_of(out, "<tr class="), 59);
  EXPECT_EQ(out.find("<td>00:07</td>"), std::string::npos);
  // The limit takes the newest in each direction; oldest first.
  cdr.delete_row(foreign);
  for (int i = 0; i < 3; ++i) cdr_row("1699963500.0", "2", ext[1], ext[4]);
  out = t(html_cdr_list_at(1700010000, true, d1, ext[1], false, 30, count,
                           total, false));
  EXPECT_EQ(t(count), "60");
  EXPECT_EQ(count_of(out, "<td>00:02</td>"), 3);
  EXPECT_EQ(count_of(out, "<td>00:59</td>"), 27);
  EXPECT_LT(out.find("<td>00:59</td>"), out.find("<td>00:02</td>"));
}

TEST_F(DisplayLists, HistoryEscapesCallerAndMatterCode) {
  int r = cdr_row("1699963200.0", "5", ext[1], ext[2]);
  cdr.set(r, col_f,
          str("\"\\\"><script>alert(1)</script>\" <sip:201@d1.example>"), false,
          false);
  cdr.set(r, col_cc, str("a\"<b>$d"), false, false);
  str count, total;
  std::string out = t(
      html_cdr_list_at(1700010000, false, 0, 0, false, 30, count, total, true));
  EXPECT_EQ(out.find("<script>"), std::string::npos) << out;
  EXPECT_EQ(out.find("<b>"), std::string::npos) << out;
  EXPECT_NE(out.find("&#60;script&#62;"), std::string::npos) << out;
  EXPECT_NE(out.find(" [a\"&#60;b&#62;&#36;d]</td><td>202</td>"),
            std::string::npos)
      << out;
}

TEST_F(DisplayLists, RecentCallsMissedOrAll) {
  int missed = cdr_row("1699963200.0", "", ext[2], ext[1]);
  int answered = cdr_row("1699963300.0", "3725", ext[2], ext[1]);
  int outgoing = cdr_row("1699963400.0", "59", ext[1], ext[2]);
  cdr_row("1699963500.0", "", ext[2], ext[3]);  // another account's
  std::string m = t(html_cdr_rows(ext[1], str("p.htm"), true));
  EXPECT_EQ(count_of(m, "<tr class=\"dual_row1\">"), 1) << m;
  EXPECT_EQ(count_of(m, "</tr>\r\n"), 1);
  EXPECT_EQ(m.find("align=right"), std::string::npos);
  std::string a = t(html_cdr_rows(ext[1], str("p.htm"), false));
  EXPECT_EQ(count_of(a, "<tr class=\"dual_row1\">"), 2) << a;
  EXPECT_EQ(count_of(a, "<tr class=\"dual_row2\">"), 1) << a;
  EXPECT_NE(a.find("<TD align=right>1:02:05</TD></tr>\r\n"), std::string::npos);
  EXPECT_NE(a.find("<TD align=right>00:59</TD></tr>\r\n"), std::string::npos);
  EXPECT_NE(a.find("<TD align=right></TD></tr>\r\n"), std::string::npos);
  EXPECT_LT(a.find("1:02:05"), a.find("00:59"));
  (void)missed, (void)answered, (void)outgoing;
  // No account: no rows, also of calls whose account columns read 0.
  int unowned = cdr_row("1699963450.0", "", 0, 0);
  cdr.set(unowned, col_tu, str("0"), false, false);
  EXPECT_EQ(t(html_cdr_rows(0, str("p.htm"), true)), "");
  EXPECT_EQ(t(html_cdr_rows_personal(0, str("p.htm"), false)), "");
  // The 25 newest of both directions.
  for (int i = 0; i < 25; ++i) {
    cdr_row("1699963600.0", "1", ext[1], ext[2]);
    cdr_row("1699963700.0", "2", ext[3], ext[1]);
  }
  a = t(html_cdr_rows_personal(ext[1], str("p.htm"), false));
  EXPECT_EQ(count_of(a, "</tr>\r\n"), 25);
  EXPECT_EQ(a.find("00:59"), std::string::npos);
  m = t(html_cdr_rows(ext[1], str("p.htm"), true));
  EXPECT_EQ(m, "");  // the missed call is older than the 25 newest to it
}

TEST_F(DisplayLists, PartyCells) {
  const std::string gap(36, ' ');
  struct party_case {
    const char* address;
    bool personal;
    std::string cell;
  } cases[] = {
      {"\"Al\" <sip:201@d1.example>", false, "201"},
      {"\"Bo Bu\" <sip:202@d1.example>", false,
       "Bo Bu (202) <A href=\"remote_call.htm?dest=202\" target=\"_blank\">"
       "<img class=\"multi\" src=\"img/call.png\" alt=\"call\" /></A>" +
           gap +
           "<A href=\"usr_adrbook.htm?first=Bo&last=Bu&number=202&speed=&"
           "cmc=&addadrbook=Create\"><img class=\"multi\" "
           "src=\"img/save.png\" alt=\"add to address book\" /></A>"},
      {"<sip:+12125550100@far.example>", true,
       "(212)555-0100@far.example <A href=\"pac_remote_call.htm?dest="
       "%2b12125550100\"><img class=\"multi\" src=\"img/call.png\" "
       "alt=\"call\" /></A>" +
           gap +
           "<A href=\"pac_adrbook.htm?first=%28212%29555-0100%40far.example&"
           "last=&number=%2b12125550100&speed=&cmc=&addadrbook=Create\"><img "
           "class=\"multi\" src=\"img/save.png\" alt=\"add to address book\" "
           "/></A>"},
  };
  for (const party_case& c : cases)
    EXPECT_EQ(t(cdr_party_cell(ext[1], d1, str(c.address), c.personal)), c.cell)
        << c.address;
  std::string hostile = t(cdr_party_cell(
      ext[1], d1, str("\"\\\"><script>x</script>\" <sip:209@d1.example>"),
      false));
  EXPECT_EQ(hostile.find("<script>"), std::string::npos) << hostile;
  EXPECT_EQ(
      hostile.rfind("\"&#62;&#60;script&#62;x&#60;/script&#62; (209) <A", 0),
      0u)
      << hostile;
  EXPECT_NE(hostile.find("first=%22%3e%3cscript%3ex%3c%2fscript%3e&last="),
            std::string::npos)
      << hostile;
}

}  // namespace
