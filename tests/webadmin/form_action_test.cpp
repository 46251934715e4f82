// The form action dispatcher: which action a set of fields and a session
// run, the permissions, and the domain checks of the actions built so far.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "callcontrol/voicemail_entries.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "config/tar.h"
#include "form_fixture.h"
#include "foundation/host_reboot.h"
#include "web/embedded_files.h"
#include "web/http_request.h"
#include "webadmin/form_actions.h"
#include "webadmin/trunks.h"

namespace {

using dispatcher = form_fixture;

TEST_F(dispatcher, graphical_buttons_and_empty_fields) {
  session(level_system_admin, d1);
  post({{str("save.x"), str("3")},
        {str("save.y"), str("4")},
        {str("pw_user"), str("boss")}});
  EXPECT_EQ(get_setting(setting_pw_user), str("boss"));
  // An empty "save" without ".x" does not run it; the next action does.
  post({{str("save"), str()},
        {str("pw_user"), str("other")},
        {str("adddialplan"), str("1")},
        {str("name"), str("Plan")}});
  EXPECT_EQ(get_setting(setting_pw_user), str("boss"));
  EXPECT_EQ(dial_plan.count(col_name, str("Plan")), 1);
  // "adddomain" with "savetar": only "adddomain".
  post({{str("adddomain"), str("1")},
        {str("savetar"), str("1")},
        {str("tar"), str("no archive")},
        {str("primary_name"), str("new.example")}});
  EXPECT_NE(find_domain_exact(str("new.example")), 0);
  EXPECT_EQ(count_log("Configuration: This is not a tar file"), 0);
}

TEST_F(dispatcher, permission_fails_and_the_next_action_runs) {
  session(level_domain_admin, d1);
  setting_values[setting_dp_dom_admin] = str::t;
  std::string page = post({{str("save"), str("1")},
                           {str("pw_user"), str("boss")},
                           {str("adddialplan"), str("1")},
                           {str("name"), str("Out")}});
  EXPECT_NE(get_setting(setting_pw_user), str("boss"));
  EXPECT_EQ(dial_plan.count(col_name, str("Out")), 1);
  EXPECT_NE(page.find("PAGE"), std::string::npos);
}

TEST_F(dispatcher, no_session_runs_nothing_and_serves_the_page) {
  std::string page = post(
      {{str("adddomain"), str("1")}, {str("primary_name"), str("x.example")}},
      "", false);
  EXPECT_EQ(find_domain_exact(str("x.example")), 0);
  EXPECT_NE(page.find("REG"), std::string::npos);
  page = post({{str("trunkdel"), str(t1, 1)}}, "page.htm", false);
  EXPECT_TRUE(trunks.row_exists(t1));
  EXPECT_NE(page.find("PAGE"), std::string::npos);
}

TEST_F(dispatcher, user_and_domain_admin_rights) {
  // (level, setting value, action fields, what must stay)
  struct row {
    int level;
    const char* setting;  // trunk_dom_admin, dp_dom_admin, ac_dom_admin
    bool allowed;
  } rows[] = {{level_user, "true", false},
              {level_user, "", false},
              {level_domain_admin, "false", false},
              {level_domain_admin, "", true},
              {level_domain_admin, "true", true},
              {level_system_admin, "false", true}};
  bool first = true;
  for (const row& r : rows) {
    if (!first) {  // a fresh configuration per row
      TearDown();
      SetUp();
    }
    first = false;
    for (int s :
         {setting_trunk_dom_admin, setting_dp_dom_admin, setting_ac_dom_admin})
      setting_values[s] = str(r.setting);
    session(r.level, d1);
    std::string label = std::to_string(r.level) + "/" + r.setting;
    post({{str("addacc"), str("1")},
          {str("type"), str("hunts")},
          {str("account"), str("600")}});
    EXPECT_EQ(find_account(d1, str("600"), false) != 0, r.allowed) << label;
    post({{str("addtrunk"), str("1")}, {str("name"), str("New")}});
    EXPECT_EQ(trunks.count(col_name, str("New")) == 1, r.allowed) << label;
    post({{str("adddialplan"), str("1")}, {str("name"), str("P")}});
    EXPECT_EQ(dial_plan.count(col_name, str("P")) == 1, r.allowed) << label;
    int plan = dial_plan.new_row(false);
    dial_plan.set(plan, col_domain, str(d1, 1), true, false);
    post({{str("dialplandel"), str(plan, 1)}});
    EXPECT_EQ(!dial_plan.row_exists(plan), r.allowed) << label;
    // "trunkdel" tests its right inside: a refusal ends the dispatch.
    post({{str("trunkdel"), str(t1, 1)}, {str("sq"), str("1")}});
    EXPECT_EQ(!trunks.row_exists(t1), r.allowed) << label;
    EXPECT_EQ(stand_in_lines("action_sq"), 0) << label;
  }
}

TEST_F(dispatcher, rows_of_another_domain_are_left_alone) {
  session(level_system_admin, d1);
  int plan = dial_plan.new_row(false);
  dial_plan.set(plan, col_domain, str(d2, 1), true, false);
  post({{str("dialplandel"), str(plan, 1)}});
  EXPECT_TRUE(dial_plan.row_exists(plan));
  post({{str("trunkdel"), str(t2, 1)}});
  EXPECT_TRUE(trunks.row_exists(t2));
  post({{str("deletetrunk"), str("1")}, {str("trunk"), str(t2, 1)}});
  EXPECT_TRUE(trunks.row_exists(t2));
  EXPECT_TRUE(
      logged_at("Did not delete trunk because domain is not the same", 1));
  // A copied "trunk" of another domain: the save leaves it.
  post({{str("addtrunk"), str("1")},
        {str("trunk"), str(t2, 1)},
        {str("name"), str("Taken")}});
  EXPECT_EQ(trunks.get(t2, col_name), str("T2"));
  // "savedial" into a plan of another domain writes nothing.
  http_session& s = session(level_system_admin, d1);
  s.variables[str("dialplan")] = str(plan, 1);
  post({{str("savedial"), str("1")},
        {str("dialplan"), str(plan, 1)},
        {str("name"), str("Mine")},
        {str("dpz0"), str()},
        {str("dpa0"), str("1")},
        {str("dpb0"), str(t1, 1)},
        {str("dpc0"), str("9*")}});
  EXPECT_EQ(dial_plan.get(plan, col_name), str());
  EXPECT_EQ(dial_plan_entry.size(), 0);
  // deletetrunk of its own domain's trunk forgets "trunk".
  s.variables[str("trunk")] = str(t1, 1);
  post({{str("deletetrunk"), str("1")}, {str("trunk"), str(t1, 1)}});
  EXPECT_FALSE(trunks.row_exists(t1));
  EXPECT_EQ(s.variables.count(str("trunk")), 0u);
}

TEST_F(dispatcher, domain_selection_and_deletion) {
  http_session& s = session(level_system_admin);
  post({{str("gotodomain"), str("d2.example")}});
  EXPECT_EQ(s.variables[str("domain")], str(d2, 1));
  post({{str("gotodomain"), str("7")}});
  EXPECT_EQ(s.variables[str("domain")], str("7"));
  int alt = domain_alias.new_row(false);
  domain_alias.set(alt, col_domain, str(d1, 1), false, false);
  domain_alias.set(alt, col_name, str("alt.example"), true, false);
  post({{str("domainedit"), str(alt, 1)}});
  EXPECT_EQ(s.variables[str("domain")], str(d1, 1));
  EXPECT_EQ(s.variables[str("primary_name")], str("d1.example"));
  EXPECT_EQ(s.variables[str("alias_name")], str("alt.example"));
  // A value that is no number deletes nothing.
  post({{str("domaindel"), str("d1.example")}});
  post({{str("domaindel"), str("x")}});
  EXPECT_TRUE(domain_alias.row_exists(alt));
  EXPECT_TRUE(domains.row_exists(d1));
  post({{str("domaindel"), str(alt, 1)}});
  EXPECT_FALSE(domain_alias.row_exists(alt));
  int primary =
      domain_alias.find2(col_domain, str(d1, 1), col_name, str("d1.example"));
  post({{str("domaindel"), str(primary, 1)}});
  EXPECT_FALSE(domains.row_exists(d1));
  EXPECT_EQ(user_alias.count(col_domain, str(d1, 1)), 0);
}

TEST_F(dispatcher, addacc_ten_rows_and_typed_accounts) {
  http_session& s = session(level_system_admin, d1);
  s.variables[str("id")] = str(ext[1], 1);
  int welcomed = 0;
  static int* counter;
  counter = &welcomed;
  voicemail_entries saved = voicemail_calls;
  voicemail_calls.send_welcome_email = [](int) { ++*counter; };
  post({{str("addacc"), str("1")},
        {str("type"), str("extensions")},
        {str("dialplan"), str("Out")},
        {str("pnp"), str("perm")},
        {str("account3"), str("301/3011")},
        {str("first_name3"), str("Ann")},
        {str("last_name3"), str("Lee")},
        {str("pass_sip3"), str("sip-secret")},
        {str("account7"), str("307")}});
  voicemail_calls = saved;
  int a = find_account(d1, str("301"), false);
  int b = find_account(d1, str("307"), false);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  EXPECT_EQ(find_account(d1, str("3011"), false), a);
  EXPECT_EQ(welcomed, 2);
  EXPECT_EQ(users.get(a, col_dial_plan), str("Out"));
  EXPECT_FALSE(users.get(a, col_epid).empty());
  EXPECT_NE(users.get(a, col_epid), users.get(b, col_epid));
  int x = users.get(a, col_id).to_int();
  EXPECT_EQ(extensions.get(x, col_first_name), str("Ann"));
  EXPECT_EQ(extensions.get(x, col_display_name), str("Lee"));
  // the column holds the last name; the name shown joins both
  EXPECT_EQ(user_display_name(a), str("Ann Lee"));
  EXPECT_EQ(user_name_addr(a, str()).find(str("Ann Lee <sip:301@")), 0);
  EXPECT_EQ(extensions.get(x, col_password), str("sip-secret"));
  EXPECT_EQ(extensions.get(x, col_mac), str("*"));
  // The open account was not renamed, and "id" is back.
  EXPECT_NE(find_account(d1, str("201"), false), 0);
  EXPECT_EQ(s.variables[str("id")], str(ext[1], 1));
  // A typed account gets its row.
  post({{str("addacc"), str("1")},
        {str("type"), str("attendants")},
        {str("account"), str("300 310")}});
  int att = find_account(d1, str("300"), false);
  ASSERT_NE(att, 0);
  EXPECT_NE(find_account(d1, str("310"), false), 0);
  EXPECT_TRUE(attendants.row_exists(users.get(att, col_id).to_int()));
  EXPECT_EQ(users.get(att, col_type), t_attendants);
  // An unknown type creates nothing; an empty type imports the CSV.
  post({{str("addacc"), str("1")},
        {str("type"), str("users")},
        {str("account"), str("320")}});
  EXPECT_EQ(find_account(d1, str("320"), false), 0);
  post({{str("addacc"), str("1")},
        {str("csv"), str("type;alias\nextensions;330\n")}});
  EXPECT_NE(find_account(d1, str("330"), false), 0);
  EXPECT_EQ(s.variables[str("csv_imported")], str("1"));
}

TEST_F(dispatcher, dial_plan_save_rules) {
  session(level_domain_admin, d1);
  setting_values[setting_dp_dom_admin] = str::t;
  int plan = dial_plan.new_row(false);
  dial_plan.set(plan, col_domain, str(d1, 1), false, false);
  dial_plan.set(plan, col_global, str("g"), true, false);
  http_session& s = session(level_domain_admin, d1);
  post({{str("dialplanedit"), str(plan, 1)}});
  EXPECT_EQ(s.variables[str("dialplan")], str(plan, 1));
  int other_plan_rule = dial_plan_entry.new_row(false);
  dial_plan_entry.set(other_plan_rule, col_id, str("999"), true, false);
  fields f{{str("savedial"), str("1")},
           {str("dialplan"), str(plan, 1)},
           {str("name"), str("Renamed")},
           {str("global"), str("true")}};
  auto rule = [&f](int i, const char* z, const char* a, const char* b,
                   const char* c, const char* e) {
    std::string n = std::to_string(i);
    f[str(("dpz" + n).c_str())] = str(z);
    f[str(("dpa" + n).c_str())] = str(a);
    f[str(("dpb" + n).c_str())] = str(b);
    f[str(("dpc" + n).c_str())] = str(c);
    f[str(("dpd" + n).c_str())] = str(e);
  };
  std::string t = std::to_string(t1);
  rule(0, "", "1", t.c_str(), "9*", "");
  rule(1, std::to_string(other_plan_rule).c_str(), "2", t.c_str(), "8*", "");
  rule(2, "", "3", t.c_str(), "", "");    // no pattern: not stored
  rule(3, "", "4", t.c_str(), "7!", "");  // refused by the entry check
  rule(5, "", "6", t.c_str(), "5*", "");  // after the gap: not read
  post(f);
  EXPECT_EQ(dial_plan.get(plan, col_name), str("Renamed"));
  EXPECT_EQ(dial_plan.get(plan, col_global), str("g"));  // not an admin's
  row_set rules =
      dial_plan_entry.select(col_id, str(plan, 1), table::all, 0, false);
  ASSERT_EQ(rules.size(), 1u);
  int kept = *rules.begin();
  EXPECT_EQ(dial_plan_entry.get(kept, col_pattern), str("9*"));
  EXPECT_EQ(dial_plan_entry.get(kept, col_trunk), str(t1, 1));
  EXPECT_EQ(dial_plan_entry.get(other_plan_rule, col_id), str("999"));
  EXPECT_TRUE(logged_at(
      "Received inconsistent input for dial plan, not writing it", 2));
  EXPECT_FALSE(s.variables[str("dp_refused")].empty());
  // Clearing the pattern of an existing rule deletes it.
  fields g{{str("savedial"), str("1")}, {str("dialplan"), str(plan, 1)},
           {str("dpz0"), str(kept, 1)}, {str("dpa0"), str("1")},
           {str("dpb0"), str(t1, 1)},   {str("dpc0"), str()}};
  post(g);
  EXPECT_FALSE(dial_plan_entry.row_exists(kept));
}

// Who may save a plan: a user never, a domain administrator only with the
// setting not "false" and only a plan of the own domain; the system
// administrator's empty "global" keeps the stored one.
TEST_F(dispatcher, dial_plan_save_rights) {
  int mine = dial_plan.new_row(false);
  dial_plan.set(mine, col_domain, str(d1, 1), false, false);
  dial_plan.set(mine, col_name, str("Mine"), true, false);
  int theirs = dial_plan.new_row(false);
  dial_plan.set(theirs, col_domain, str(d2, 1), false, false);
  dial_plan.set(theirs, col_name, str("Theirs"), true, false);
  struct {
    int level, plan;
    const char* dp_setting;
    bool written;
  } cases[] = {
      {level_user, mine, "true", false},
      {level_domain_admin, mine, "false", false},
      {level_domain_admin, theirs, "true", false},
      {level_domain_admin, mine, "true", true},
      {level_system_admin, mine, "false", true},
  };
  for (const auto& c : cases) {
    dial_plan.set(mine, col_name, str("Mine"), true, false);
    dial_plan.set(mine, col_global, str("g"), true, false);
    setting_values[setting_dp_dom_admin] = str(c.dp_setting);
    http_session& s = session(c.level, d1);
    s.variables[str("dialplan")] = str(c.plan, 1);
    std::string t = std::to_string(t1);
    post({{str("savedial"), str("1")},
          {str("dialplan"), str(c.plan, 1)},
          {str("name"), str("Changed")},
          {str("global"), str()},
          {str("dpz0"), str()},
          {str("dpa0"), str("1")},
          {str("dpb0"), str(t.c_str())},
          {str("dpc0"), str("9*")}});
    int rules = dial_plan_entry.count(col_id, str(c.plan, 1));
    EXPECT_EQ(dial_plan.get(c.plan, col_name) == str("Changed"), c.written)
        << c.level << " " << c.dp_setting;
    EXPECT_EQ(rules, c.written ? 1 : 0) << c.level << " " << c.dp_setting;
    EXPECT_EQ(dial_plan.get(mine, col_global), str("g"));
    dial_plan_entry.delete_rows(col_id, str(c.plan, 1));
  }
  EXPECT_EQ(dial_plan.get(theirs, col_name), str("Theirs"));
  EXPECT_TRUE(logged_at(
      "Could not save dial plan because it affects another domain", 2));
}

}  // namespace

namespace {

// Uploads that are no archive, a cut one, or members whose names leave the
// folder: the domain is created, nothing lands outside the folder.
TEST_F(dispatcher, adddomain_with_hostile_uploads) {
  session(level_system_admin);
  str document(
      "<?xml version=\"1.0\"?><domain><users><user><type>extensions</type>"
      "<alias>77</alias></user></users></domain>");
  auto archive = [&](std::vector<std::pair<const char*, str>> members) {
    tar_writer w;
    for (auto& [name, content] : members) w.add_file(str(name), content);
    return w.finish();
  };
  str good = archive({{"domain.xml", document}});
  // A symbolic link member: a file header whose type flag says link.
  std::string link(good.data(), good.length());
  link[156] = '2';
  std::memcpy(&link[157], "/etc/passwd", 11);
  struct {
    const char* name;
    str upload;
  } cases[] = {
      {"text", str("this is no tar file")},
      {"cut", good.left(700)},
      {"parent",
       archive({{"../outside_wa1.txt", str("x")}, {"domain.xml", document}})},
      {"absolute", archive({{"/tmp/absolute_wa1.txt", str("x")},
                            {"domain.xml", document}})},
      {"link", str(link.data(), int(link.size()))},
      {"foreign", archive({{"domain.xml", str("<other/>")}})},
  };
  int n = 0;
  for (auto& c : cases) {
    std::string host = "up" + std::to_string(n++) + ".example";
    post({{str("adddomain"), str("1")},
          {str("primary_name"), str(host.c_str())},
          {str("file"), c.upload}});
    int d = find_domain_exact(str(host.c_str()));
    EXPECT_NE(d, 0) << c.name;
    EXPECT_EQ(users.count(col_domain, str(d, 1)), 0) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists("../outside_wa1.txt"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/absolute_wa1.txt"));
  EXPECT_FALSE(std::filesystem::exists("etc/passwd"));
}

// Long fields, control bytes and invalid UTF-8 reach the forms as text: a
// refusal or a stored text, never a crash or a partial write.
TEST_F(dispatcher, hostile_field_values) {
  session(level_system_admin, d1);
  std::string big(65536, 'a');
  const std::string values[] = {big, std::string("a\0b", 3), "a\r\nb",
                                "\xff\xfe\xc3", std::string("..\0/x", 5)};
  for (const std::string& v : values) {
    str text(v.data(), int(v.size()));
    int plans = dial_plan.size(), accounts = users.size();
    post({{str("adddialplan"), str("1")}, {str("name"), text}});
    post({{str("addtrunk"), str("1")}, {str("name"), text}});
    // Only the long run of letters passes the name check; it is stored.
    EXPECT_EQ(dial_plan.size(), plans + (v == big)) << v.size();
    post({{str("addacc"), str("1")},
          {str("type"), str("extensions")},
          {str("account1"), text},
          {str("first_name1"), text}});
    bool control =
        v.find_first_of(std::string("\0\r\n", 3)) != std::string::npos;
    if (control) EXPECT_EQ(users.size(), accounts) << v.size();
    post({{str("adddomain"), str("1")}, {str("primary_name"), text}});
  }
  // The 64 KB name went in as text and reads back whole.
  int big_account = find_account(d1, str(big.c_str()), false);
  ASSERT_NE(big_account, 0);
  config_tables_setup();
  EXPECT_EQ(find_account(d1, str(big.c_str()), false), big_account);
}

}  // namespace

namespace {

// "editdomainname" changes the selected domain's names and writes each
// limit field that was posted, an empty one clearing its limit.
TEST_F(dispatcher, editdomainname_names_and_limits) {
  http_session& s = session(level_system_admin, d1);
  domains.set(d1, col_max_calls, str("9"), false, false);
  domains.set(d1, col_max_regs, str("7"), true, false);
  post({{str("editdomainname"), str("1")},
        {str("primary_name"), str("d1.example")},
        {str("alias_name"), str("more.example")},
        {str("max_accounts"), str("50")},
        {str("max_calls"), str()}});
  EXPECT_EQ(s.variables[str("dom_created")], str::t);
  EXPECT_EQ(find_domain_exact(str("more.example")), d1);
  EXPECT_EQ(domains.get(d1, col_max_accounts), str("50"));
  EXPECT_EQ(domains.get(d1, col_max_calls), str());
  EXPECT_EQ(domains.get(d1, col_max_regs), str("7"));  // not posted
  // A refused name writes no limit either.
  post({{str("editdomainname"), str("1")},
        {str("primary_name"), str("d2.example")},
        {str("max_accounts"), str("1")}});
  EXPECT_EQ(s.variables[str("dom_exists")], str::t);
  EXPECT_EQ(domains.get(d1, col_max_accounts), str("50"));
  // Only the system administrator may.
  session(level_domain_admin, d1);
  post({{str("editdomainname"), str("1")},
        {str("primary_name"), str("d1.example")},
        {str("max_accounts"), str("99")}});
  EXPECT_EQ(domains.get(d1, col_max_accounts), str("50"));
}

}  // namespace

namespace {

// A system administrator who has not chosen a domain: the forms that make
// rows of a domain make none and say why.
TEST_F(dispatcher, forms_of_a_domain_refused_without_one) {
  struct {
    fields f;
    table* t;
  } cases[] = {
      {{{str("addacc"), str("1")},
        {str("type"), str("extensions")},
        {str("account1"), str("390")}},
       &users},
      {{{str("addacc"), str("1")},
        {str("type"), str("attendants")},
        {str("account"), str("391")}},
       &users},
      {{{str("addtrunk"), str("1")}, {str("name"), str("Out")}}, &trunks},
      {{{str("adddialplan"), str("1")}, {str("name"), str("Plan")}},
       &dial_plan},
  };
  for (const str& domain : {str(), str("0"), str("9999")}) {
    for (auto& c : cases) {
      http_session& s = session(level_system_admin);
      s.variables.erase(str("no_domain"));
      s.variables[str("domain")] = domain;
      int before = c.t->size();
      post(c.f);
      EXPECT_EQ(c.t->size(), before) << c.f.begin()->first.c_str();
      EXPECT_EQ(s.variables[str("no_domain")], str::t);
    }
  }
  EXPECT_EQ(user_alias.count(col_domain, str("0")), 0);
  EXPECT_EQ(user_alias.count(col_domain, str()), 0);
  // with the domain chosen, the rows carry it
  http_session& s = session(level_system_admin, d2);
  s.variables.erase(str("no_domain"));
  post({{str("addtrunk"), str("1")}, {str("name"), str("Out")}});
  post({{str("adddialplan"), str("1")}, {str("name"), str("Plan")}});
  post({{str("addacc"), str("1")},
        {str("type"), str("extensions")},
        {str("account1"), str("390")}});
  EXPECT_EQ(trunks.get(trunks.find(col_name, str("Out")), col_domain),
            str(d2, 1));
  EXPECT_EQ(dial_plan.get(dial_plan.find(col_name, str("Plan")), col_domain),
            str(d2, 1));
  EXPECT_NE(find_account(d2, str("390"), false), 0);
  EXPECT_TRUE(s.variables[str("no_domain")].empty());
}

}  // namespace

namespace {

// A page of another site posts a form: nothing runs, the page is served,
// the refusal logged. The actions that change the whole system need POST.
TEST_F(dispatcher, origin_and_method_checks) {
  session(level_system_admin, d1);
  struct {
    const char* headers;
    bool runs;
  } rows[] = {
      {"", true},
      {"Origin: http://127.0.0.1:8080\r\n", true},
      {"Origin: http://evil.example\r\n", false},
      {"Referer: http://127.0.0.1:8080/reg_domains.htm\r\n", true},
      {"Referer: http://evil.example/reg_domains.htm\r\n", false},
      {"Sec-Fetch-Site: same-origin\r\n", true},
      {"Sec-Fetch-Site: none\r\n", true},
      {"Sec-Fetch-Site: same-site\r\n", false},
      {"Sec-Fetch-Site: cross-site\r\n", false},
  };
  int n = 0;
  for (const auto& r : rows) {
    head = std::string("POST /page.htm HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n") +
           r.headers;
    std::string name = "o" + std::to_string(n++) + ".example";
    std::string page = post({{str("adddomain"), str("1")},
                             {str("primary_name"), str(name.c_str())}});
    EXPECT_EQ(find_domain_exact(str(name.c_str())) != 0, r.runs) << r.headers;
    EXPECT_NE(page.find("PAGE"), std::string::npos) << r.headers;
  }
  EXPECT_TRUE(
      logged_at("Form action refused from origin http://evil.example", 3));
  EXPECT_TRUE(logged_at(
      "Form action refused from origin Sec-Fetch-Site: same-site", 3));
  // A GET link runs an ordinary action but none of the six: the
  // dispatcher goes on to "gotodomain", which a POST never reaches.
  head = "GET /page.htm?x HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n";
  post({{str("trunkdel"), str(t1, 1)}});
  EXPECT_FALSE(trunks.row_exists(t1));
  static int reboots;
  reboots = 0;
  void (*saved_reboot)() = host_reboot;
  host_reboot = [] { ++reboots; };
  str saved_default = default_config_file_name;
  default_config_file_name = str("missing.tar");
  for (const char* method : {"GET", "POST"}) {
    for (const char* name :
         {"restart", "restore", "savetar", "upload", "getconfig", "loadcore"}) {
      http_session& s = session(level_system_admin, d1);
      head = std::string(method) +
             " /page.htm HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n";
      post({{str(name), str("1")}, {str("gotodomain"), str(d2, 1)}});
      bool skipped = s.variables[str("domain")] == str(d2, 1);
      EXPECT_EQ(skipped, std::string(method) == "GET") << method << " " << name;
    }
  }
  host_reboot = saved_reboot;
  default_config_file_name = saved_default;
  EXPECT_EQ(reboots, 1);
}

}  // namespace
