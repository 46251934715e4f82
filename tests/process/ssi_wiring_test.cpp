// The start-up points the page commands at the generators of the
// subsystems that own them (their stand-ins until built), which get the
// command's arguments in their order.
#include <gtest/gtest.h>

#include "../web/template_fixture.h"
#include "config/schema.h"
#include "process/hooks.h"
#include "web/ssi_hooks.h"
#include "web/ssi_lists.h"

namespace {

using ssi_wiring = template_fixture;

TEST_F(ssi_wiring, generators_get_the_arguments_in_order) {
  set_hooks();
  int d = add_domain("one.example");
  login(level_domain_admin);
  var("domain") = str(d, 1);
  var("dialplan") = str("4");
  std::string dom = std::string(str(d, 1).c_str());
  struct {
    const char* command;
    int rows;
  } cases[] = {
      {"call_history x", 1},  // the session's domain only
      {"call_history", 2},
  };
  int other = add_domain("two.example");
  for (int in : {d, other}) {
    int r = cdr.new_row(false);
    cdr.set(r, col_d, str(in, 1), false, false);
    cdr.set(r, col_ts, str("1700000000"), false, false);
  }
  for (auto& c : cases) {
    std::string rows = ssi(c.command);
    int n = 0;
    for (size_t p = rows.find("<tr class="); p != std::string::npos;
         p = rows.find("<tr class=", p + 1))
      ++n;
    EXPECT_EQ(n, c.rows) << c.command << " / " << rows;
  }
  // the administration's lists get the command's words as their pages
  std::string domains = ssi("domain_list go.htm edit.htm");
  EXPECT_NE(domains.find("go.htm?gotodomain=" + dom), std::string::npos);
  EXPECT_NE(domains.find("edit.htm?domainedit="), std::string::npos);
  EXPECT_NE(domains.find("page.htm?domaindel="), std::string::npos);
  // the labels are translated: the dictionary gives the words in order
  // ("-", "+", another value, "*")
  dictionary_parse(str("S\tI\ten\n\ta\tA\n\tb\tB\n\tc\tC\n\td\tD\n"));
  std::string rules = ssi("dial_plan_show a b c d");
  for (const char* option :
       {"<option value=\"-\">A</option>", "<option value=\"+\">B</option>",
        "<option value=\"*\">D</option>",
        "<option value=\"\" selected>C</option>"})
    EXPECT_NE(rules.find(option), std::string::npos) << option << rules;
  dictionary_parse(str("S\tI\ten\nsec\tLine\tLine key\n"));
  std::string keys = ssi("button_show sec 1=Line 2");
  EXPECT_NE(keys.find("<option value=\"1\">Line key</option>"),
            std::string::npos)
      << keys;
  EXPECT_NE(keys.find("<option value=\"2\">"), std::string::npos);
  // mailbox needs an account
  int u = add_extension(d, {"40"}, "Ann");
  int m = messages.new_row(false);
  messages.set(m, col_user, str(u, 1), false, false);
  EXPECT_EQ(ssi("mailbox"), "");
  var("id") = str(u, 1);
  std::string box = ssi("mailbox");
  EXPECT_NE(box.find("page.htm?msgdel=" + std::to_string(m) + "\""),
            std::string::npos)
      << box;
  // queue_list for an account that is neither extension nor queue
  var("id") = str(d + 1000, 1);
  EXPECT_EQ(ssi("queue_list a b c"), "");
  EXPECT_EQ(count_containing("acd_calls_html"), 0);
}

TEST_F(ssi_wiring, delegated_values_reach_their_owners) {
  set_hooks();
  int d = add_domain("one.example");
  login(level_domain_admin);
  var("domain") = str(d, 1);
  int u = add_extension(d, {"40"}, "Ann");
  int trunk = trunks.new_row(false);
  trunks.set(trunk, col_name, str("t1"), false, false);
  var("room") = str(u, 1);
  var("tr") = str(trunk, 1);
  var("id") = str(u, 1);
  // The account's private profile is the one its button rows show.
  int profile = button_lists.new_row(false);
  button_lists.set(profile, col_user, str(u, 1), false, false);
  // the conference lists are the services' own: the rooms of the account's
  // domain and the bookings it moderates
  EXPECT_EQ(ssi("list_confrooms room rc Pick").substr(0, 25),
            "<SELECT id=\"rc\" name=\"rc\"");
  int booking = schedules.new_row(false);
  schedules.set(booking, col_name, str("Weekly <plan>"), false, false);
  schedules.set(booking, col_moderator, str(u, 1), true, false);
  EXPECT_NE(ssi("list_conferences room").find("Weekly &#60;plan&#62;"),
            std::string::npos);
  // button_user shows the rows of the account's own profile
  button_lists.set(profile, col_domain, str(d, 1), true, false);
  int key = buttons.new_row(false);
  buttons.set(key, col_profile, str(profile, 1), false, false);
  buttons.set(key, col_number, str("3"), false, false);
  buttons.set(key, col_parameter, str("own-key"), true, false);
  std::string keys = ssi("button_user sec Line");
  EXPECT_NE(
      keys.find("name=\"c" + std::to_string(key) + "\" value=\"own-key\""),
      std::string::npos)
      << keys;
  // the trunk form is filled from a trunk of the session's domain
  trunks.set(trunk, col_domain, str(d, 1), true, false);
  ssi("load_trunk tr");
  EXPECT_EQ(var("name"), str("t1"));
  // the ring tones' select element comes from the web server's own code:
  // labels translated in the ring tone section and escaped
  dictionary_parse(str("S\tI\ten\nringtones.xml\tPick\tChoose <one>\n"));
  EXPECT_EQ(ssi("list_melodies ring Pick"),
            "<SELECT id=\"ring\" name=\"ring\" class=\"cselectText\">"
            "<OPTION value=\"\">Choose &#60;one&#62;</OPTION>\r\n</SELECT>");
  // load_rates puts the trunk's rates into the page's variable
  int rate = rates.new_row(false);
  rates.set_row(rate, {{col_trunk, str(trunk, 1)},
                       {col_name, str("Mobile, DE")},
                       {col_prefix, str("4917")},
                       {col_price, str("0.20")}});
  ssi("load_rates tr");
  EXPECT_EQ(var("rates"), str("\"Mobile, DE\",4917,0.20\r\n"));
  // queue_agents fills the queue's statistics into the page's variables
  ssi("queue_agents");
  EXPECT_EQ(var("total_calls"), str("0"));
  // templc shows the template the e-mails use
  int t = email_templates.new_row(false);
  email_templates.set(t, col_name, str("email_x.htm"), false, false);
  email_templates.set(t, col_content, str("mail-body"), false, false);
  EXPECT_EQ(ssi("templc email_x.htm"), "mail-body");
  // the mail counters are the mail thread's own
  EXPECT_EQ(ssi("emailstat sent failed last"), " 0  0");
}

}  // namespace
