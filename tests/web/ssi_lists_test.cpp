#include "web/ssi_lists.h"

#include "template_fixture.h"

namespace {

using ssi_list = template_fixture;

TEST_F(ssi_list, generators_get_the_arguments_in_order) {
  int d = add_domain("one.example");
  login(level_domain_admin);
  var("domain") = str(d, 1);
  var("dialplan") = str("4");
  std::string dom = std::string(str(d, 1).c_str());
  struct {
    const char* command;
    std::string line;
  } cases[] = {
      {"dial_plan_show a b c d",
       "Stand-in html_dial_plan_entries: " + dom + "|4||||"},
      {"user_list ka va la kb",
       "Stand-in html_account_list: page.htm|ka=va|ka="},
      {"domain_list go.htm edit.htm",
       "Stand-in html_domain_list: page.htm|go.htm|edit.htm"},
      {"missed", "Stand-in html_cdr_rows: 0|page.htm|true"},
      {"allcalls", "Stand-in html_cdr_rows: 0|page.htm|false"},
      {"call_history x",
       "Stand-in html_cdr_list: true|" + dom + "|0|0|30|||false"},
      {"call_history",
       "Stand-in html_cdr_list: false|" + dom + "|0|0|30|||false"},
      {"button_show sec 1=Line 2", "Stand-in html_button_rows: |1 ,2 "},
  };
  for (auto& c : cases) {
    ssi(c.command);
    EXPECT_EQ(count_log(c.line), 1) << c.command << " / " << c.line;
  }
  // the labels are translated: the dictionary gives the words in order
  dictionary_parse(str("S\tI\ten\n\ta\tA\n\tb\tB\n\tc\tC\n\td\tD\n"));
  ssi("dial_plan_show a b c d");
  EXPECT_EQ(count_log("Stand-in html_dial_plan_entries: " + dom + "|4|A|B|D|C"),
            1);
  dictionary_parse(str("S\tI\ten\n\tLine\tLine key\n"));
  ssi("button_show sec 1=Line 2");
  EXPECT_EQ(count_log("Stand-in html_button_rows: |1 Line key,2 "), 1);
  // mailbox needs an account
  ssi("mailbox");
  EXPECT_EQ(count_containing("html_message_list"), 0);
  int u = add_extension(d, {"40"}, "Ann");
  var("id") = str(u, 1);
  ssi("mailbox");
  EXPECT_EQ(count_containing("Stand-in html_message_list: "), 1);
  // queue_list for an account that is neither extension nor queue
  var("id") = str(d + 1000, 1);
  EXPECT_EQ(ssi("queue_list a b c"), "");
  EXPECT_EQ(count_containing("acd_calls_html"), 0);
}

TEST_F(ssi_list, every_command_name_is_known) {
  login(level_user);
  for (int i = 0; i < ssi_command_count(); ++i) {
    str name = ssi_command_name(i);
    request.suppress_depth = 0;
    ssi(std::string(name.c_str()) == "permission" ? "lang" : name.c_str());
  }
  EXPECT_EQ(count_containing("Unknown SSI command"), 0);
  EXPECT_EQ(ssi_command_count(), 109);
}

}  // namespace
