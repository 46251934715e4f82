#include "web/ssi_commands.h"

#include <regex>

#include "callcontrol/extension_settings.h"
#include "config/config_import.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/host_network.h"
#include "foundation/process_facts.h"
#include "foundation/timezone.h"
#include "template_fixture.h"
#include "web/embedded_files.h"
#include "web/ssi_hooks.h"
#include "web/ssi_status.h"
#include "web/template_loops.h"

namespace {

using ssi_command = template_fixture;

TEST_F(ssi_command, frame_session_rule_and_unknown_words) {
  EXPECT_EQ(ssi("version"), "");
  EXPECT_EQ(count_log("Need a session"), 1);
  request.suppress_depth = 0;
  ssi("lang_on de");  // works without a session
  EXPECT_EQ(request.suppress_depth, 1);
  ssi("lang_off de");
  EXPECT_EQ(request.suppress_depth, 0);
  login(level_user);
  EXPECT_EQ(ssi("frobnicate x"), "");
  EXPECT_EQ(count_log("Unknown SSI command frobnicate"), 1);
  EXPECT_EQ(ssi("VAR x"), "");
  EXPECT_EQ(count_log("Unknown SSI command VAR"), 1);
  // if/fi keep counting while suppressed
  request.suppress_depth = 1;
  ssi("if a b");
  EXPECT_EQ(request.suppress_depth, 2);
  ssi("fi a b");
  EXPECT_EQ(request.suppress_depth, 1);
  EXPECT_EQ(ssi("version"), "");
  request.suppress_depth = 0;
  EXPECT_EQ(ssi("version"), "3.5.0.3301 (Linux)");
  EXPECT_EQ(ssi("copyright"), "\xC2\xA9");
}

TEST_F(ssi_command, reading_creates_testing_does_not) {
  login(level_user);
  EXPECT_EQ(run_ssi_command(request, str("check x"), str("p")),
            ssi_drop_attribute);
  EXPECT_EQ(ssi("var x"), "");
  EXPECT_EQ(run_ssi_command(request, str("check x"), str("p")),
            ssi_bare_attribute);
  var("v") = str("<a href=\"x\">&'");
  EXPECT_EQ(ssi("var v"), "<a href=\"x\">&'");
  EXPECT_EQ(ssi("varh v"), "&#60;a href=\"x\"&#62;&#38;'");
  EXPECT_EQ(ssi("varv v").find('<'), std::string::npos);
  EXPECT_EQ(ssi("varv v").find('"'), std::string::npos);
  EXPECT_EQ(ssi("edit missing"), "");
  EXPECT_EQ(request.session->second.variables.count(str("missing")), 0u);
  EXPECT_EQ(ssi("var  \t"), "");
  var("a") = str("A");
  EXPECT_EQ(ssi("var a\r\nb"), "A");
}

TEST_F(ssi_command, settings_values_keep_secrets_out) {
  login(level_system_admin);
  set_setting(setting_log_filename, str("log/<x>.txt"), false);
  set_setting(setting_pw_pass, str("topsecret"), false);
  set_setting(setting_email_pass, str("mailsecret"), false);
  set_setting(
      setting_http_cert_file,
      str("-----BEGIN CERTIFICATE-----\nAAA\n-----END CERTIFICATE-----\n"
          "-----BEGIN RSA PRIVATE KEY-----\nKKK\n-----END RSA PRIVATE "
          "KEY-----\n"),
      false);
  EXPECT_EQ(ssi("rvar log_filename"), "log/<x>.txt");
  EXPECT_EQ(ssi("rvar no_such_key"), "");
  EXPECT_EQ(ssi("rvar pw_pass"), "");
  std::string cert = ssi("rvar http_cert_file");
  EXPECT_NE(cert.find("AAA"), std::string::npos);
  EXPECT_EQ(cert.find("KKK"), std::string::npos);
  ssi("load admin");
  EXPECT_EQ(ssi("var pw_pass"), "");
  EXPECT_EQ(ssi("var email_pass"), "");
  EXPECT_EQ(ssi("var log_filename"), "log/<x>.txt");
  std::string doc = export_configuration_for_page().c_str();
  EXPECT_EQ(doc.find("topsecret"), std::string::npos);
  EXPECT_EQ(doc.find("mailsecret"), std::string::npos);
  EXPECT_EQ(doc.find("KKK"), std::string::npos);
  EXPECT_EQ(doc.find("name=\"pw_pass\""), std::string::npos);
  EXPECT_NE(doc.find("name=\"log_filename\""), std::string::npos);
  // the document read back by the import restores what it holds and leaves
  // the secrets it leaves out as they are
  set_setting(setting_log_filename, str("log/changed.txt"), false);
  config_load_response(str("t"), str("a"), str("p"), 200, str(doc.c_str()),
                       str("text/xml"));
  EXPECT_EQ(std::string(get_setting(setting_log_filename).c_str()),
            "log/<x>.txt");
  EXPECT_EQ(std::string(get_setting(setting_pw_pass).c_str()), "topsecret");
  EXPECT_EQ(std::string(get_setting(setting_email_pass).c_str()), "mailsecret");
  EXPECT_NE(
      std::string(get_setting(setting_http_cert_file).c_str()).find("KKK"),
      std::string::npos);
}

TEST_F(ssi_command, dbsel_compares_the_referenced_value) {
  int d = add_domain("one.example");
  int u = add_extension(d, {"40"}, "Ann");
  int other = add_extension(d, {"41"}, "Bob");
  login(level_domain_admin);
  var("id") = str(u, 1);
  var("r") = users.get(other, col_id);
  struct {
    std::string command;
    int result;
  } cases[] = {
      // without a row variable: the account of "id", its own table
      {"dbsel any:first_name Ann", ssi_bare_attribute},
      {"dbsel any:first_name Bob", ssi_drop_attribute},
      // with one: that row of the named table
      {"dbsel extensions:first_name:r Bob", ssi_bare_attribute},
      {"dbsel extensions:first_name:r Ann", ssi_drop_attribute},
      {"dbsel nosuch:first_name:r Bob", ssi_drop_attribute},
      // an unset row variable resolves to the empty text
      {"dbsel extensions:first_name:unset", ssi_bare_attribute},
      {"dbsel extensions:first_name:unset Ann", ssi_drop_attribute},
  };
  for (auto& c : cases)
    EXPECT_EQ(run_ssi_command(request, str(c.command.c_str()), str("p")),
              c.result)
        << c.command;
  // inside a template the attribute is kept bare or cut back
  EXPECT_EQ(expand("<option selected=\"{ssi dbsel any:first_name Ann}\">"),
            "<option selected>");
  EXPECT_EQ(expand("<option x selected=\"{ssi dbsel any:first_name Bob}\">"),
            "<option x>");
}

TEST_F(ssi_command, permission_by_level_and_word) {
  struct {
    int level;
    const char* who;
    int status;
  } cases[] = {
      {level_system_admin, "admin", 200},  {level_system_admin, "", 200},
      {level_domain_admin, "domain", 200}, {level_domain_admin, "user", 200},
      {level_domain_admin, "admin", 403},  {level_user, "user", 200},
      {level_user, "domain", 403},         {level_logged_out, "user", 403},
  };
  for (auto& c : cases) {
    login(c.level);
    request.status = 200;
    ssi(std::string("permission ") + c.who);
    EXPECT_EQ(request.status, c.status) << c.level << " " << c.who;
  }
}

TEST_F(ssi_command, named_conditions) {
  int d = add_domain("one.example");
  set_setting(setting_perm_sip_pass, str("false"), false);
  set_setting(setting_trunk_dom_admin, str("false"), false);
  EXPECT_TRUE(evaluate_condition(request, str("localhost")));
  EXPECT_FALSE(evaluate_condition(request, str("passedit")));
  login(level_user);
  EXPECT_FALSE(evaluate_condition(request, str("passedit")));
  EXPECT_FALSE(evaluate_condition(request, str("trunks")));
  EXPECT_TRUE(evaluate_condition(request, str("dialplans")));
  login(level_domain_admin);
  EXPECT_TRUE(evaluate_condition(request, str("passedit")));
  EXPECT_FALSE(evaluate_condition(request, str("root")));
  login(level_system_admin);
  EXPECT_TRUE(evaluate_condition(request, str("trunks")));
  EXPECT_TRUE(evaluate_condition(request, str("root")));
  for (const char* w : {"linux", "filelog", "oem", "email_global"})
    EXPECT_TRUE(evaluate_condition(request, str(w))) << w;
  for (const char* w : {"windows", "Linux", "nothing", ""})
    EXPECT_FALSE(evaluate_condition(request, str(w))) << w;
  add_domain("two.example");
  EXPECT_FALSE(evaluate_condition(request, str("localhost")));
  (void)d;
}

TEST_F(ssi_command, status_values) {
  login(level_user);
  set_setting(setting_web_width, str("984"), false);
  EXPECT_EQ(ssi("web_width 200"), "784");
  EXPECT_EQ(ssi("web_width abc"), "984");
  EXPECT_EQ(ssi("oem nothing"), "");
  EXPECT_EQ(std::string(free_space_text(2000000, 8000000).c_str()), "25%");
  EXPECT_EQ(free_space_text(1, 0), str());
  EXPECT_NE(ssi("fsstat").find('%'), std::string::npos);
  std::string up = uptime_text(0, 90061).c_str();
  EXPECT_NE(up.find("(uptime: 1 days 01:01:01)"), std::string::npos) << up;
  // The clock of the uptime line is the moment of the start, not now.
  timezones_load(web_file(str("timezones.xml")));
  up = uptime_text(0, 90061).c_str();
  EXPECT_EQ(up.substr(0, 17), "1970/1/1 00:00:00") << up;
  time_ms saved_start = start_wall_time;
  start_wall_time = time_ms(uint64_t(86400) * 1000 * 365);
  std::string line = ssi("uptime").c_str();
  EXPECT_EQ(line.substr(0, 17), "1971/1/1 00:00:00") << line;
  // The memory figures are 64-bit values written in full, not "lu".
  EXPECT_EQ(line.find("lu"), std::string::npos) << line;
  start_wall_time = saved_start;
  // The domain page's date is for people; the bare command keeps the
  // numeric layout.
  std::string shown = ssi("date display").c_str();
  EXPECT_TRUE(std::regex_match(
      shown, std::regex(R"(\d{4}/\d{1,2}/\d{1,2} \d\d:\d\d:\d\d)")))
      << shown;
  std::string numeric = ssi("date").c_str();
  EXPECT_TRUE(std::regex_match(
      numeric, std::regex(R"(\d{4} \d\d \d\d \d\d:\d\d:\d\d \d)")))
      << numeric;
  EXPECT_EQ(ssi("dnd on off"), "");
  EXPECT_EQ(ssi("num_regs"), "");
  var("scheme") = str("https://");
  var("host") = str("pbx.example");
  var("filename") = str("users.htm");
  EXPECT_EQ(ssi("link"), "https://pbx.example/users.htm" == std::string()
                             ? ""
                             : "https://pbx.exampleusers.htm");
  var("host") = str("\"><script>");
  EXPECT_EQ(ssi("link").find('<'), std::string::npos);
}

TEST_F(ssi_command, log_rows) {
  embedded_files_register_all();
  zone_map.clear();
  auto it = embedded_files.find(str("timezones.xml"));
  ASSERT_NE(it, embedded_files.end());
  timezones_parse(str(it->second.bytes, it->second.length));
  log_entry e;
  e.level = 2;
  e.time = time_ms(uint64_t(1299334029) * 1000);  // 2011-03-05 14:07:09 UTC
  e.text = str("a<b");
  std::string row = log_row_html(e, str("GMT")).c_str();
  EXPECT_EQ(row.rfind("<tr><td>[2]&nbsp;2011/03/05&nbsp;14:07:09:</td>", 0), 0u)
      << row;
  EXPECT_EQ(row.find("a<b"), std::string::npos);
  EXPECT_EQ(row.find("attachmentText"), std::string::npos);
  e.extra = str("more");
  row = log_row_html(e, str("GMT")).c_str();
  EXPECT_NE(row.find("attachmentText\">more</td>"), std::string::npos);
  zone_map.clear();
}

TEST_F(ssi_command, load_rows_into_variables) {
  int d = add_domain("one.example");
  int u = add_extension(d, {"40"}, "Ann");
  login(level_domain_admin);
  var("row") = str(u, 1);
  ssi("load users row type alias=domain");
  EXPECT_EQ(ssi("var type"), "extensions");
  EXPECT_EQ(ssi("var alias"), std::string(str(d, 1).c_str()));
  ssi("load users nothere type");
  EXPECT_EQ(count_log("load: Index nothere not set"), 1);
  ssi("load nosuch row type");
  EXPECT_EQ(count_log("load: Table nosuch not found"), 1);
  ssi("allow css  gif png");
  EXPECT_EQ(ssi("var allow"), "css  gif png");
  ssi("set k v w");
  EXPECT_EQ(ssi("var k"), "v");
  int t = email_templates.new_row(false);
  email_templates.set(t, col_name, str("vm"), true, false);
  email_templates.set(t, col_domain, str(d, 1), true, false);
  ssi("template has vm");
  EXPECT_EQ(ssi("var has"), "false");
  static int deleted;
  deleted = 0;
  ssi_hooks.delete_account_alias = [](int alias) { deleted += alias; };
  var("delalias") = str("7");
  ssi("delete_user_alias");
  ssi("delete_user_alias");
  EXPECT_EQ(deleted, 7);
  EXPECT_EQ(request.session->second.variables.count(str("delalias")), 0u);
}

TEST_F(ssi_command, dial_plan_row_and_the_address_cache) {
  login(level_domain_admin);
  int plan = dial_plan.new_row(false);
  dial_plan.set(plan, col_name, str("night"), false, false);
  dial_plan.set(plan, col_global, str("true"), true, false);
  var("dp") = str(plan, 1);
  ssi("load_dialplan dp");
  EXPECT_EQ(ssi("var name"), "night");
  EXPECT_EQ(ssi("var global"), "true");
  local_ip_cache[str("192.0.2.1")] = str("127.0.0.1");
  ssi("reset_ip_cache");
  EXPECT_EQ(ip_cache_size(), 0);
}

TEST_F(ssi_command, menu_bars) {
  login(level_system_admin);
  dictionary_parse(str("S\tI\ten\nmenu\tHome\tStart\n\tUsers\tPeople\n"));
  const char* three = "header1 cur Home a.htm Users b.htm Trunks c.htm";
  std::string none = ssi(three);
  EXPECT_EQ(none.find("sel1"), std::string::npos);
  EXPECT_EQ(none.find("sel2"), std::string::npos);
  EXPECT_NE(none.find("<nobr>Start</nobr>"), std::string::npos);
  var("cur") = str("Users");
  std::string middle = ssi(three);
  size_t p0 = middle.find("main_sel0"), p1 = middle.find("main_sel1"),
         p2 = middle.find("main_sel2");
  EXPECT_TRUE(p0 < p1 && p1 < p2) << middle;
  EXPECT_NE(middle.find("menuText2"), std::string::npos);
  EXPECT_EQ(middle.substr(middle.size() - 9), "</A></TD>");
  var("cur") = str("Trunks");
  std::string last = ssi(three);
  EXPECT_EQ(last.substr(last.size() - 38),
            "<TD><IMG src=\"img/main_sel2.gif\"></TD>");
  // a false condition: as if the item were absent
  var("cur") = str("Trunks");
  EXPECT_EQ(ssi("header1 cur Home a.htm Users/windows b.htm Trunks c.htm"),
            ssi("header1 cur Home a.htm Trunks c.htm"));
  std::string tab = ssi("header1_v4 cur Trunks trunks.htm");
  EXPECT_NE(tab.find("img/sel_trunks.gif"), std::string::npos);
  EXPECT_NE(ssi("header1_v4 cur Home trunks.htm").find("img/trunks.gif"),
            std::string::npos);
}

TEST_F(ssi_command, sub_bar_with_the_watched_queues) {
  int d = add_domain("one.example");
  int me = add_extension(d, {"40"}, "Mia");
  add_account(d, t_acds, {"701"});
  add_account(d, t_acds, {"702"});
  set_extension_setting(me, col_showacd, str("702 701"));
  login(level_user);
  var("domain") = str(d, 1);
  var("id") = str(me, 1);
  dictionary_parse(str("S\tI\ten\nmenu\tHome\tStart\n"));
  std::string bar = ssi("header2 cur $acds acd.htm Home a.htm");
  size_t home = bar.find("<nobr>Start</nobr>");
  size_t q1 = bar.find("href=\"acd.htm?sq=701\""),
         q2 = bar.find("href=\"acd.htm?sq=702\"");
  ASSERT_NE(home, std::string::npos) << bar;
  ASSERT_NE(q1, std::string::npos) << bar;
  ASSERT_NE(q2, std::string::npos) << bar;
  EXPECT_TRUE(home < q1 && q1 < q2) << bar;
  EXPECT_NE(bar.find("<nobr>701</nobr>"), std::string::npos) << bar;
  EXPECT_NE(bar.find("img/sub_sel0.gif"), std::string::npos) << bar;
  // with a condition attached the word is not expanded
  std::string kept = ssi("header2 cur $acds/linux acd.htm Home a.htm");
  EXPECT_EQ(kept.find("sq="), std::string::npos) << kept;
  EXPECT_NE(kept.find("<nobr>Start</nobr>"), std::string::npos) << kept;
  // an account that is no extension watches nothing
  var("id") = str(0, 1);
  EXPECT_EQ(ssi("header2 cur $acds acd.htm Home a.htm").find("sq="),
            std::string::npos);
}

TEST_F(ssi_command, controls) {
  int d = add_domain("one.example");
  login(level_domain_admin);
  var("domain") = str(d, 1);
  set_setting(setting_index(str("languages_web")), str("en de"), false);
  EXPECT_EQ(ssi("list_languages lv languages_web Choose"),
            "<SELECT id=\"lv\" name=\"lv\" class=\"cselectText\">\r\n"
            "<OPTION value=\"\" selected></OPTION>\r\n"
            "<OPTION value=\"en\"></OPTION>\r\n"  // no words loaded
            "<OPTION value=\"de\"></OPTION>\r\n</SELECT>\r\n");
  EXPECT_EQ(ssi("button Save save"),
            "<INPUT type=\"submit\" value=\"\" name=\"save\">");
  EXPECT_EQ(ssi("list_confrooms unset room Pick"), "");
  int mine = mohs.new_row(false);
  mohs.set(mine, col_name, str("<b>&\"'"), true, false);
  mohs.set(mine, col_domain, str(d, 1), true, false);
  int shared = mohs.new_row(false);
  mohs.set(shared, col_name, str("Shared"), true, false);
  int other = mohs.new_row(false);
  mohs.set(other, col_name, str("Other"), true, false);
  mohs.set(other, col_domain, str(d + 100, 1), true, false);
  std::string moh = ssi("list_moh moh_setting_none mid Pick");
  EXPECT_NE(moh.find("<OPTION value=\"\" selected>"), std::string::npos);
  EXPECT_NE(moh.find("Shared"), std::string::npos);
  EXPECT_EQ(moh.find("Other"), std::string::npos);
  EXPECT_EQ(moh.find("<b>"), std::string::npos);
  EXPECT_EQ(moh.find("&\"'"), std::string::npos);
  int p1 = pnp_parms.new_row(false);
  pnp_parms.set(p1, col_vendor, str("b"), true, false);
  int p2 = pnp_parms.new_row(false);
  pnp_parms.set(p2, col_vendor, str("a"), true, false);
  std::string pnp = ssi("pnp_parms r h");
  EXPECT_LT(pnp.find(">a</TD>"), pnp.find(">b</TD>"));
}

TEST_F(ssi_command, flag_and_dial_plan_selections) {
  int d = add_domain("one.example");
  int other = add_domain("two.example");
  int me = add_extension(d, {"40"}, "Mia");
  auto flag = [&](int domain, const char* name, const char* display) {
    int f = srvflags.new_row(false);
    srvflags.set(f, col_display, str(display), true, false);
    return add_account(domain, t_srvflags, {name}, f);
  };
  int night = flag(d, "150", "<Night>");
  flag(other, "151", "Elsewhere");
  login(level_domain_admin);
  var("id") = str(me, 1);
  var("domain") = str(d, 1);
  auto flags = [&](const char* mark_specify, const char* mark_night) {
    return std::string(
               "<SELECT id=\"cfa\" name=\"cfa\" onChange=\"pick(this);\" "
               "class=\"cselectText\">\r\n<OPTION value=\"\"></OPTION>\r\n"
               "<OPTION value=\"specify\"") +
           mark_specify + "></OPTION>\r\n<OPTION value=\"" +
           std::to_string(night) + "\"" + mark_night +
           ">&#60;Night&#62;</OPTION>\r\n</SELECT>\r\n";
  };
  set_extension_setting(me, col_cfa, str("specify"));
  EXPECT_EQ(ssi("list_flags cfa None Other pick"), flags(" selected", ""));
  set_extension_setting(me, col_cfa, str(night, 1));
  EXPECT_EQ(ssi("list_flags cfa None Other pick"), flags("", " selected"));
  // the domain's plans and the global ones, each once, in row order
  auto plan = [&](const char* name, int domain, bool global) {
    int r = dial_plan.new_row(false);
    dial_plan.set(r, col_name, str(name), false, false);
    dial_plan.set(r, col_domain, str(domain, 1), false, false);
    if (global) dial_plan.set(r, col_global, str::t, false, false);
    dial_plan.save_row(r, false);
    return r;
  };
  int own = plan("Own", d, false);
  int shared = plan("Shared", other, true);
  plan("Foreign", other, false);
  int both = plan("Both & more", d, true);
  var("dp") = str(both, 1);
  auto option = [](int row, const char* mark, const char* text) {
    return "<option value=\"" + std::to_string(row) + "\"" + mark + ">" + text +
           "</option>\r\n";
  };
  EXPECT_EQ(ssi("dialplan_select dp plan Pick"),
            "<select name=\"plan\" size=\"1\" class=\"cselectText\">\r\n"
            "<option value=\"\"></option>\r\n" +
                option(own, "", "Own") + option(shared, "", "Shared") +
                option(both, " selected", "Both &#38; more") + "</select>\r\n");
}

TEST_F(ssi_command, profile_select_lists_the_domains_profiles) {
  int d = add_domain("one.example");
  login(level_domain_admin);
  var("domain") = str(d, 1);
  auto profile = [&](const char* name, int domain) {
    int row = button_lists.new_row(false);
    button_lists.set(row, col_name, str(name), false, false);
    button_lists.set(row, col_domain, str(domain, 1), false, false);
    return row;
  };
  int desk = profile("Desk", d);
  int unnamed = profile("", d);
  profile("Other's", d + 100);
  int odd = profile("<i>\"x\"</i>", d);
  dictionary_parse(str("S\tI\ten\n\tNone\tNone\n\tUnnamed\tUnnamed\n"));
  std::string head =
      "<select id=\"pf\" name=\"pf\" class=\"cselectText\">\r\n"
      "<option value=\"\">None</option>\r\n";
  auto opt = [](int row, const char* mark, const char* text) {
    return "<option value=\"" + std::to_string(row) + "\"" + mark + ">" + text +
           "</option>\r\n";
  };
  std::string odd_text = "&#60;i&#62;&#34;x&#34;&#60;/i&#62;";
  struct {
    int selected;
    std::string html;
  } cases[] = {
      // the unnamed profile only when it is the selected one
      {unnamed, head + opt(desk, "", "Desk") +
                    opt(unnamed, " selected", "Unnamed") +
                    opt(odd, "", odd_text.c_str()) + "</select>"},
      {desk, head + opt(desk, " selected", "Desk") +
                 opt(odd, "", odd_text.c_str()) + "</select>"},
  };
  for (auto& c : cases) {
    var("sel") = str(c.selected, 1);
    EXPECT_EQ(ssi("list_profiles sel pf None Unnamed"), c.html) << c.selected;
  }
  // no first option without its label
  var("sel") = str(desk, 1);
  EXPECT_EQ(ssi("list_profiles sel pf").find("value=\"\""), std::string::npos);
}

TEST_F(ssi_command, keypad_and_adrbook_loop) {
  EXPECT_EQ(keypad_digits(str("Bob 7")), str("26200"));
  EXPECT_EQ(keypad_digits(str("wxyz@[")), str("999900"));
  int d = add_domain("one.example");
  int me = add_extension(d, {"40"}, "Mia", "Lee");
  add_extension(d, {"41"}, "Karl", "Olsen");
  auto book = [&](const char* first, const char* last, const char* number) {
    int r = adrbook.new_row(false);
    adrbook.set(r, col_domain, str(d, 1), false, false);
    adrbook.set(r, col_first, str(first), false, false);
    adrbook.set(r, col_name, str(last), false, false);
    adrbook.set(r, col_number, str(number), true, false);
  };
  book("Jon", "Moe", "100");
  book("Gus", "Hill", "101");
  book("Nina", "", "");  // no number: never listed
  book("Zed", "Zulu", "102");
  login(level_user);
  var("id") = str(me, 1);
  request.session->second.arguments[str("match")] = str("5");
  EXPECT_EQ(expand("{loop start adrbook}[{ssi var name}]{loop end}"),
            "[Mia Lee][Jon Moe][Karl Olsen]");
  request.session->second.arguments[str("match")] = str();
  EXPECT_EQ(expand("{loop start adrbook 2}[{ssi var number}]{loop end}"),
            "[101][40]");
  EXPECT_EQ(expand("{loop start contacts}x{loop end}"), "");
  EXPECT_EQ(count_log("Unknown loop type contacts"), 1);
}

TEST_F(ssi_command, missed_calls_loop) {
  embedded_files_register_all();
  zone_map.clear();
  auto it = embedded_files.find(str("timezones.xml"));
  ASSERT_NE(it, embedded_files.end());
  timezones_parse(str(it->second.bytes, it->second.length));
  int d = add_domain("one.example");
  int me = add_extension(d, {"40"}, "Mia");
  for (int i = 0; i < 30; ++i) {
    int r = cdr.new_row(false);
    cdr.set(r, col_tu, str(me, 1), false, false);
    cdr.set(r, col_f,
            str(i == 29 ? "\"<img src=x>\" <sip:77@x>" : "<sip:55@x>"), false,
            false);
    cdr.set(r, col_ts, str(1305624600 + i, 1), true, false);  // 2011-05-17
  }
  login(level_user);
  var("id") = str(me, 1);
  std::string out =
      expand("{loop start missed}{ssi varh name}|{ssi var time};{loop end}");
  EXPECT_EQ(
      out.rfind("&#60;img src=x&#62;|05/17 09:30:29;55|05/17 09:30:28;", 0), 0u)
      << out;
  int rows = 0;
  for (char ch : out) rows += ch == '|';
  EXPECT_EQ(rows, 25);
  zone_map.clear();
}

}  // namespace
