// The selection list of the phones' dial plans: file order, the current
// value selected, the label's empty choice, names shown as text.
#include "web/dialplan_select.h"

#include "../config/account_fixture.h"
#include "callcontrol/vendor_dial_plans.h"
#include "web/dictionary.h"

namespace {

using dialplan_select = account_fixture;

TEST_F(dialplan_select, options_in_file_order) {
  str reason;
  ASSERT_TRUE(parse_dialplans(
      str("<dialplans><plan name=\"Zed\"/><plan name=\"a&lt;b\"/>"
          "<plan name=\"row\"/></dialplans>"),
      reason));
  dictionary_parse(
      str("Section\tItem\ten\tde\ndialplans.xml\trow\tRest of the world\t"
          "Welt\ndialplans.xml\tPick\tChoose\tWahl\n"
          "dialplans.xml\tzed\tZed\tZed\ndialplans.xml\ta<b\ta<b\ta<b\n"));
  int d = add_domain("pbx.example");
  domains.set(d, col_dp, str("row"), true, false);
  http_session session;
  session.variable(str("dom")) = str(d, 1);
  str html =
      dialplan_select_html(session, str("domains:dp:dom"), str("Pick"), str());
  EXPECT_EQ(std::string(html.data(), html.length()),
            std::string("<SELECT id=\"dp\" name=\"dp\" class=\"cselectText\">"
                        "<OPTION value=\"\">Choose</OPTION>\r\n"
                        "<OPTION value=\"zed\">Zed</OPTION>\r\n"
                        "<OPTION value=\"a&#60;b\">a&#60;b</OPTION>\r\n"
                        "<OPTION value=\"row\" selected>Rest of the world"
                        "</OPTION>\r\n</SELECT>"));
  clear_dialplans();
  dictionary_clear();
}

}  // namespace
