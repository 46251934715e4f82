// The selection list of the ring tones: name order, the intercom tone left
// out, the current value of a setting or a table reference selected,
// names and translations escaped.
#include "web/ringtone_select.h"

#include "../config/account_fixture.h"
#include "config/setting_numbers.h"
#include "provisioning/ringtones.h"
#include "web/dictionary.h"
#include "web/http_session.h"

namespace {

using ringtone_select = account_fixture;

std::string t(const str& s) { return std::string(s.data(), s.length()); }

TEST_F(ringtone_select, options_and_current_value) {
  load_ringtones(
      str("<ringtones><tone name=\"plain\" type=\"internal\"/>"
          "<tone name=\"a&lt;b\"/><tone name=\"page\" type=\"intercom\"/>"
          "</ringtones>"));
  dictionary_parse(
      str("Section\tItem\ten\nringtones.xml\tplain\tPlain & simple\n"
          "ringtones.xml\tNone\tNo tone\n"));
  // A setting key: its value is the current one.
  set_setting(setting_tftp_write, str("plain"), false);
  http_session session;
  EXPECT_EQ(t(ringtone_select_html(session, str("tftp_write"), str(), str())),
            "<SELECT id=\"tftp_write\" name=\"tftp_write\" "
            "class=\"cselectText\">"
            "<OPTION value=\"a&#60;b\"></OPTION>\r\n"
            "<OPTION value=\"plain\" selected>Plain &#38; simple</OPTION>\r\n"
            "</SELECT>");
  // A table reference: the row's column; a value of no tone selects none.
  int d = add_domain("pbx.example");
  domains.set(d, col_name, str("nothing"), true, false);
  session.variable(str("dom")) = str(d, 1);
  str html = ringtone_select_html(session, str("domains:name:dom"), str("None"),
                                  str());
  EXPECT_EQ(t(html).find(" selected"), std::string::npos);
  EXPECT_EQ(t(html).find("<OPTION value=\"\">No tone</OPTION>\r\n"),
            t(html).find('>') + 1);
  EXPECT_EQ(t(html).find("page"), std::string::npos);
  ringtone_entries.clear();
  call_info_auto_answer = str();
  ringtone_internal = str();
  dictionary_clear();
}

}  // namespace
