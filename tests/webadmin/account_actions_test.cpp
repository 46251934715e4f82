// The domain and account actions: the domain settings form, the account
// settings form with its level rules, fixed registrations and the small
// per-account commands.
#include <filesystem>
#include <string>
#include <vector>

#include "action_fixture.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/record_entries.h"
#include "callcontrol/service_entries.h"
#include "callcontrol/voicemail_entries.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/setting_numbers.h"
#include "features/acd.h"
#include "features/entries.h"
#include "foundation/constants.h"
#include "foundation/files.h"
#include "web/dictionary.h"
#include "web/embedded_files.h"
#include "web/ssi_lists.h"
#include "webadmin/list_pages.h"

namespace {

struct account_actions : form_actions_fixture {
  // A plain registration of the account with its own Call-ID.
  int add_registration_of(int account, const char* call_id) {
    int r = registrations.new_row(false);
    registrations.set(r, col_domain, n(user_domain(account)), false, false);
    registrations.set(r, col_tuser, n(account), false, false);
    registrations.set(r, col_callid, s(call_id), false, false);
    registrations.set(r, col_contact, s("<sip:x@127.0.0.1:5099>"), true, false);
    return r;
  }
  str refused() { return stored().variables[s("refused")]; }
  str refused_item() { return stored().variables[s("refused_item")]; }
};

TEST_F(account_actions, editdomain_limits_names_and_renormalising) {
  domains.set(d1, col_max_calls, s("4"), true, false);
  // A name typed before the country code changes: it is cleaned again.
  int alias = user_alias.find2(col_user, n(ext[1]), col_domain, n(d1));
  user_alias.set(alias, col_display, s("+1 (212) 555"), true, false);
  user_alias.set(alias, col_name, s("stale"), true, false);
  session(level_system_admin, d1);
  post({{s("editdomain"), s("1")},
        {s("max_calls"), s("99")},
        {s("form:max_calls"), s("98")},
        {s("form:email_cdr"), s("cdr@example.com")},
        {s("country_code"), s("1")}});
  EXPECT_EQ(domains.get(d1, col_max_calls), s("4"));
  EXPECT_EQ(domains.get(d1, col_email_cdr), s("cdr@example.com"));
  EXPECT_EQ(user_alias.get(alias, col_name), s("stale"));  // same code
  post({{s("editdomain"), s("1")}, {s("country_code"), s("44")}});
  EXPECT_EQ(domains.get(d1, col_country_code), s("44"));
  EXPECT_NE(user_alias.get(alias, col_name), s("stale"));
  // A domain administrator: not the name nor the credit; a user: nothing.
  session(level_domain_admin, d1);
  post({{s("editdomain"), s("1")},
        {s("name"), s("x.example")},
        {s("credit"), s("1000")},
        {s("email_cdr"), s("admin@example.com")}});
  EXPECT_EQ(domains.get(d1, col_name), s("d1.example"));
  EXPECT_EQ(domains.get(d1, col_credit), str());
  EXPECT_EQ(domains.get(d1, col_email_cdr), s("admin@example.com"));
  EXPECT_EQ(refused(), s("column"));
  EXPECT_TRUE(logged_at("Column credit cannot be set at this level", 5));
  session(level_user, d1, ext[1]);
  post({{s("editdomain"), s("1")}, {s("email_cdr"), s("user@example.com")}});
  EXPECT_EQ(domains.get(d1, col_email_cdr), s("admin@example.com"));
}

TEST_F(account_actions, editaccount_password_pairs) {
  add_registration_of(ext[1], "reg-201");
  set_extension(ext[1], col_password, "old");
  struct {
    const char *first, *second, *stored;
    bool pushed;
  } cases[] = {
      {"new1", "new2", "old", false},
      {"", "", "old", false},  // an untouched pair
      {"new", "new", "new", true},
  };
  session(level_user, d1, ext[1]);
  for (const auto& c : cases) {
    bus.clear();
    post({{s("editaccount"), s("1")},
          {s("password_hint"), s("password:pw1:pw2")},
          {s("pw1"), s(c.first)},
          {s("pw2"), s(c.second)}});
    EXPECT_EQ(extensions.get(ext_row(ext[1]), col_password), s(c.stored))
        << c.first;
    auto sent = bus.named("SetPassword");
    ASSERT_EQ(sent.size(), c.pushed ? 1u : 0u) << c.first;
    if (c.pushed) {
      EXPECT_EQ(sent[0].child("ID"), "reg-201");
      EXPECT_EQ(sent[0].child("Password"), "new");
    }
  }
}

TEST_F(account_actions, editaccount_max_regs_by_level) {
  domains.set(d1, col_max_regs, s("3"), true, false);
  setting_values[setting_max_regs] = s("5");
  struct {
    int level;
    const char* value;
    bool stored;
  } cases[] = {
      {level_user, "3", true},          {level_user, "4", false},
      {level_domain_admin, "5", true},  {level_domain_admin, "6", false},
      {level_system_admin, "50", true}, {level_user, "", true},
  };
  for (const auto& c : cases) {
    set_extension(ext[1], col_max_regs, "x");
    session(c.level, d1, ext[1]);
    post({{s("editaccount"), s("1")}, {s("max_regs"), s(c.value)}});
    EXPECT_EQ(extensions.get(ext_row(ext[1]), col_max_regs),
              c.stored ? s(c.value) : s("x"))
        << c.level << " " << c.value;
  }
  // A user whose domain has no number: the system's limit.
  domains.set(d1, col_max_regs, str(), true, false);
  session(level_user, d1, ext[1]);
  post({{s("editaccount"), s("1")}, {s("max_regs"), s("5")}});
  EXPECT_EQ(extensions.get(ext_row(ext[1]), col_max_regs), s("5"));
}

TEST_F(account_actions, editaccount_epid_and_check_boxes) {
  users.set(ext[2], col_epid, s("1111111111"), true, false);
  users.set(ext[1], col_epid, s("2222222222"), true, false);
  session(level_user, d1, ext[1]);
  post({{s("editaccount"), s("1")},
        {s("users:epid:id"), s("1111111111")},
        {s("check_hint"), s("false anonymous block_cid")},
        {s("block_cid"), s("true")}});
  EXPECT_EQ(users.get(ext[1], col_epid), s("2222222222"));
  int row = ext_row(ext[1]);
  EXPECT_EQ(extensions.get(row, col_anonymous), s("false"));
  EXPECT_EQ(extensions.get(row, col_block_cid), s("true"));
  post({{s("editaccount"), s("1")}, {s("users:epid:id"), s("*")}});
  str drawn = users.get(ext[1], col_epid);
  EXPECT_EQ(drawn.length(), 10);
  EXPECT_NE(drawn, s("2222222222"));
  EXPECT_NE(drawn, s("1111111111"));
}

TEST_F(account_actions, editaccount_sound_file_prefixes) {
  session(level_user, d1, ext[1]);
  int row = ext_row(ext[1]);
  for (const char* prefix : {"../x", "/tmp/x", "a/b"}) {
    post({{s("editaccount"), s("1")},
          {s("wav_hint"), str("greeting:personal:") + s(prefix)},
          {s("greeting"), s("RIFF....WAVE")}});
    EXPECT_EQ(extensions.get(row, col_personal), str()) << prefix;
  }
  EXPECT_FALSE(std::filesystem::exists("x" + std::to_string(ext[1]) + ".wav"));
  post({{s("editaccount"), s("1")},
        {s("wav_hint"), s("greeting:personal:g")},
        {s("greeting"), s("RIFF....WAVE")}});
  str path = s("recordings/g") + n(ext[1]) + s(".wav");
  EXPECT_EQ(extensions.get(row, col_personal), path);
  EXPECT_EQ(read_file(path), s("RIFF....WAVE"));
  auto mode = std::filesystem::status(path.c_str()).permissions();
  EXPECT_EQ(mode & std::filesystem::perms::group_read,
            std::filesystem::perms::none);
}

// What a user may not set on its own account, and rows that are not its.
TEST_F(account_actions, editaccount_level_rules) {
  int other_row = ext_row(ext[2]);
  http_session& u = session(level_user, d1, ext[1]);
  u.variables[s("adrbook")] = n(d2);
  u.variables[s("other")] = n(other_row);
  u.variables[s("peer")] = n(ext[2]);
  int row = ext_row(ext[1]);
  struct {
    const char* name;
    const char* value;
    const char* column;  // the refusal shown; empty: silently left
  } cases[] = {
      {"admin", "true", "admin"},
      {"dial_plan", "Any", "dial_plan"},
      {"mac", "001122334455", "mac"},
      {"users:domain:adrbook", "2", "domain"},
      {"users:dial_plan:id", "Any", "dial_plan"},
      {"users:type:id", "hunts", "type"},
      {"extensions:first_name:other", "Mallory", ""},
      {"users:epid:peer", "3333333333", ""},
      {"trunks:name:none", "Hijack", ""},
  };
  for (const auto& c : cases) {
    u.variables.erase(s("refused"));
    post({{s("editaccount"), s("1")}, {s(c.name), s(c.value)}});
    EXPECT_EQ(refused_item(), s(c.column)) << c.name;
    u.variables.erase(s("refused_item"));
  }
  EXPECT_EQ(extensions.get(row, col_admin), str());
  EXPECT_EQ(extensions.get(row, col_dial_plan), str());
  EXPECT_EQ(users.get(ext[1], col_domain), n(d1));
  EXPECT_EQ(users.get(ext[1], col_type), t_extensions);
  EXPECT_EQ(users.get(ext[1], col_dial_plan), str());
  EXPECT_EQ(extensions.get(other_row, col_first_name), str());
  EXPECT_EQ(users.get(ext[2], col_epid), str());
  EXPECT_EQ(trunks.count(col_name, s("Hijack")), 0);
  EXPECT_TRUE(logged_at("Column admin cannot be set at this level", 5));
  // Its own columns are written.
  post({{s("editaccount"), s("1")},
        {s("first_name"), s("Ann")},
        {s("users:ani:id"), s("2125550100")}});
  EXPECT_EQ(extensions.get(row, col_first_name), s("Ann"));
  EXPECT_EQ(users.get(ext[1], col_ani), s("2125550100"));
  // A domain administrator: its domain's rows, never another domain.
  int foreign = add_extension(d2, "301");
  http_session& d = session(level_domain_admin, d1, ext[1]);
  d.variables[s("other")] = n(ext_row(foreign));
  d.variables[s("peer")] = n(foreign);
  post({{s("editaccount"), s("1")},
        {s("dial_plan"), s("Any")},
        {s("users:domain:id"), n(d2)},
        {s("users:first_name:peer"), s("x")},
        {s("extensions:first_name:other"), s("Mallory")}});
  EXPECT_EQ(extensions.get(row, col_dial_plan), s("Any"));
  EXPECT_EQ(users.get(ext[1], col_domain), n(d1));
  EXPECT_EQ(extensions.get(ext_row(foreign), col_first_name), str());
  // An account of another domain is not edited at all.
  session(level_domain_admin, d1, foreign);
  post({{s("editaccount"), s("1")}, {s("first_name"), s("Eve")}});
  EXPECT_EQ(extensions.get(ext_row(foreign), col_first_name), str());
}

TEST_F(account_actions, addreg_events_and_refusals) {
  struct {
    const char* contact;
    const char* event;
  } cases[] = {{"http://127.0.0.1:8080/push", "dialog"},
               {"HTTPS://127.0.0.1/x", "dialog"},
               {"sip:201@127.0.0.1:5060", ""}};
  session(level_domain_admin, d1, ext[1]);
  for (const auto& c : cases) {
    post({{s("addreg"), s("1")}, {s("contact"), s(c.contact)}});
    int r = registrations.find(col_contact, s(c.contact));
    ASSERT_NE(r, 0) << c.contact;
    EXPECT_EQ(registrations.get(r, col_event), s(c.event));
    EXPECT_EQ(registrations.get(r, col_tuser), n(ext[1]));
    EXPECT_EQ(registrations.get(r, col_from), s("201"));
    EXPECT_EQ(registrations.get(r, col_domain), n(d1));
  }
  int rows = registrations.size();
  session(level_domain_admin, 9999, ext[1]);
  post({{s("addreg"), s("1")}, {s("contact"), s("sip:a@b")}});
  EXPECT_TRUE(logged_at("Add Registration: Domain 9999 does not exist", 1));
  int foreign = add_extension(d2, "301");
  session(level_system_admin, d1, foreign);
  post({{s("addreg"), s("1")}, {s("contact"), s("sip:a@b")}});
  EXPECT_TRUE(logged_at("Add Registration: User " + std::to_string(foreign) +
                            " is not in domain " + std::to_string(d1),
                        1));
  session(level_user, d1, ext[1]);
  post({{s("addreg"), s("1")}, {s("contact"), s("sip:a@b")}});
  EXPECT_EQ(registrations.size(), rows);
}

TEST_F(account_actions, sendim_counts_the_reached_registrations) {
  add_registration_of(ext[2], "a-202");
  add_registration_of(ext[2], "b-202");
  add_registration_of(ext[3], "a-203");
  session(level_user, d1, ext[1]);
  post({{s("sendim"), s("1")},
        {s("im_dest"), s("202 nobody 203")},
        {s("im_msg"), s("Lunch?")}});
  EXPECT_EQ(stored().variables[s("im_delivered")], s("3"));
  auto sent = bus.named("SendMessage");
  ASSERT_EQ(sent.size(), 2u);
  // A name of another domain is not reached.
  add_registration_of(add_extension(d2, "301"), "a-301");
  post(
      {{s("sendim"), s("1")}, {s("im_dest"), s("301")}, {s("im_msg"), s("x")}});
  EXPECT_EQ(stored().variables[s("im_delivered")], s("0"));
}

TEST_F(account_actions, small_commands_of_the_account) {
  add_registration_of(ext[1], "a-201");
  int welcomed = 0, mailed = 0;
  static int *welcome_count, *cdr_count;
  welcome_count = &welcomed;
  cdr_count = &mailed;
  voicemail_entries saved = voicemail_calls;
  voicemail_calls.send_welcome_email = [](int) { ++*welcome_count; };
  voicemail_calls.send_cdr_email = [](int, int account, const str&) {
    if (account == 0) ++*cdr_count;
  };
  // An account of another domain than the session's: nothing.
  session(level_domain_admin, d2, ext[1]);
  post({{s("clearreg"), s("1")}});
  post({{s("welcome"), s("1")}});
  EXPECT_EQ(registrations.count(col_tuser, n(ext[1])), 1);
  EXPECT_EQ(welcomed, 0);
  session(level_user, d1, ext[1]);
  post({{s("welcome"), s("1")}});
  post({{s("clearreg"), s("1")}});
  EXPECT_EQ(welcomed, 1);
  EXPECT_EQ(registrations.count(col_tuser, n(ext[1])), 0);
  // The call history mail: administrators, a domain with addresses.
  post({{s("send_cdr"), s("1")}});
  session(level_domain_admin, d1);
  post({{s("send_cdr"), s("1")}});
  EXPECT_EQ(mailed, 0);
  domains.set(d1, col_email_cdr, s("cdr@example.com"), true, false);
  post({{s("send_cdr"), s("1")}});
  EXPECT_EQ(mailed, 1);
  session(level_user, d1, ext[1]);
  post({{s("send_cdr"), s("1")}});
  EXPECT_EQ(mailed, 1);
  voicemail_calls = saved;
  // The shown queue: only one of the showacd list.
  int queue_row = acds.new_row(true);
  int queue = add_account(d1, t_acds, "500", queue_row);
  set_extension(ext[1], col_showacd, "500 501");
  http_session& u = session(level_user, d1, ext[1]);
  post({{s("sq"), s("600")}});
  EXPECT_EQ(u.variables[s("queue")], str());
  post({{s("sq"), s("500")}});
  EXPECT_EQ(u.variables[s("queue")], n(queue));
}

TEST_F(account_actions, delete_call_by_level) {
  auto call = [this](int domain, int extension, const char* key) {
    int r = calls.new_row(false);
    calls.set(r, col_id, s(key), false, false);
    calls.set(r, col_domain, n(domain), false, false);
    if (extension) calls.set(r, col_extension, n(extension), false, false);
    calls.set(r, col_state, s("connected"), true, false);
    return r;
  };
  int foreign = call(d2, 0, "call-d2");
  int mine = call(d1, ext[1], "call-201");
  int theirs = call(d1, ext[2], "call-202");
  session(level_domain_admin, d1);
  post({{s("delete_call"), n(foreign)}});
  EXPECT_TRUE(calls.row_exists(foreign));
  session(level_user, d1, ext[1]);
  post({{s("delete_call"), n(theirs)}});
  EXPECT_TRUE(calls.row_exists(theirs));
  post({{s("delete_call"), n(mine)}});
  EXPECT_FALSE(calls.row_exists(mine));
  session(level_domain_admin, d1);
  post({{s("delete_call"), n(theirs)}});
  EXPECT_FALSE(calls.row_exists(theirs));
  // The system administrator releases any call, whatever the domain.
  session(level_system_admin, d1);
  post({{s("delete_call"), n(foreign)}});
  EXPECT_FALSE(calls.row_exists(foreign));
}

// A queued caller released by the system administrator leaves its queue
// first: its agent's ringing leg ends, the record gives the hang-up while
// ringing, and the next waiting caller is offered to the free agent at once
// (the released one is in its recovery time).
TEST_F(account_actions, delete_call_of_a_queued_caller_releases_its_queue) {
  const str kinds[] = {c_type_hunt, c_type_hoot, c_type_acd, c_type_srvflag,
                       c_type_starcode};
  std::vector<service_entries> saved_entries;
  for (const str& k : kinds) {
    const service_entries* e = find_service_entries(k);
    saved_entries.push_back(e ? *e : service_entries());
  }
  record_entries saved_records = call_records;
  static std::vector<std::string> reasons;
  reasons.clear();
  call_records.write_cdr =
      [](const str&, const str&, const str&, const str&, const str&, const str&,
         const str&, const str&, const str&, const str&, const str&, const str&,
         const str&, const str&, const str&, const str&, const str&, const str&,
         const str&, const str&, const str&, const str& queue_code, const str&,
         const str&, const str&) {
        reasons.push_back(std::string(queue_code.data(), queue_code.length()));
      };
  fill_feature_entries();
  int group = acds.new_row(false);
  acds.set(group, col_agents, s("201 202"), false, false);
  acds.set(group, col_algorithm, s("list"), false, false);
  acds.set(group, col_delay, s("1"), false, false);
  int queue = add_account(d1, t_acds, "300", group);
  add_registration_of(ext[1], "reg-201");
  add_registration_of(ext[2], "reg-202");
  auto caller = [&](const char* id) {
    int r = calls.new_row(false);
    calls.set(r, col_id, s(id), false, false);
    calls.set(r, col_from, s("<sip:204@d1.example>;tag=1"), false, false);
    calls.set(r, col_to, s("<sip:300@d1.example>"), false, false);
    calls.set(r, col_type, c_type_acd, false, false);
    calls.set(r, col_ivr_user, n(queue), false, false);
    calls.set(r, col_domain, n(d1), false, false);
    calls.set(r, col_st, stat_waiting, false, false);
    acd(s(id)).start();
    return r;
  };
  auto agent_legs = [](const char* id) {
    std::vector<int> out;
    for (int r : calls.select(col_reference, str(id), table::all, 0, false))
      out.push_back(calls.get(r, col_extension).to_int());
    return out;
  };
  int first = caller("c1");
  int second = caller("c2");
  bus.drain();
  ASSERT_EQ(calls.get(first, col_ivr_state), acd_ringing);
  ASSERT_EQ(agent_legs("c1"), (std::vector<int>{ext[1]}));
  ASSERT_EQ(calls.get(second, col_ivr_state), acd_waiting);
  session(level_system_admin, d2);
  post({{s("delete_call"), n(first)}});
  EXPECT_FALSE(calls.row_exists(first));
  EXPECT_TRUE(agent_legs("c1").empty());
  EXPECT_EQ(reasons, (std::vector<std::string>{"hr"}));
  EXPECT_EQ(calls.get(second, col_ivr_state), acd_ringing);
  EXPECT_EQ(agent_legs("c2"), (std::vector<int>{ext[2]}));
  calls.clear();
  call_records = saved_records;
  for (size_t i = 0; i < saved_entries.size(); ++i)
    set_service_entries(kinds[i], saved_entries[i]);
}

}  // namespace

namespace {

// The import's count and its refusals reach the page, in the session's
// language, and are shown once.
TEST_F(account_actions, import_outcomes_shown_on_the_page) {
  embedded_files_register_all();
  dictionary_clear();
  load_dictionary();
  struct {
    const char* lang;
    const char* count_text;
    const char* refusal_text;
  } cases[] = {{"en", "Accounts imported:", "cannot be set at this level"},
               {"de", "Importierte Konten:", "nicht gesetzt werden"}};
  int n = 700;
  for (const auto& c : cases) {
    http_session& d = session(level_domain_admin, d1);
    d.variables[s("langsel")] = s(c.lang);
    std::string first = std::to_string(n++), second = std::to_string(n++);
    std::string csv = "type;alias;admin\nextensions;" + first +
                      ";true\nextensions;" + second + ";\n";
    std::string page = post({{s("addacc"), s("1")},
                             {s("type"), str()},
                             {s("csv"), str(csv.c_str())}},
                            "dom_accounts.htm");
    EXPECT_NE(page.find(c.count_text), std::string::npos) << c.lang;
    EXPECT_NE(page.find("<span id=\"csv_count\">2</span>"), std::string::npos)
        << c.lang;
    EXPECT_NE(page.find(c.refusal_text), std::string::npos) << c.lang;
    EXPECT_NE(page.find("<span id=\"refused_item\">admin</span>"),
              std::string::npos)
        << c.lang;
    page = post({{s("nothing"), s("1")}}, "dom_accounts.htm");
    EXPECT_EQ(page.find("csv_count"), std::string::npos) << c.lang;
    EXPECT_EQ(page.find("refused_item"), std::string::npos) << c.lang;
  }
  // A line over the limit ends the import, said on the page.
  session(level_domain_admin, d1);
  std::string big = "type;alias;first_name\nextensions;720;" +
                    std::string((1 << 20) + 10, 'a') + "\nextensions;721;\n";
  std::string page = post({{s("addacc"), s("1")},
                           {s("type"), str()},
                           {s("csv"), str(big.data(), int(big.size()))}},
                          "dom_accounts.htm");
  EXPECT_NE(page.find("<span id=\"refused_item\">2</span>"), std::string::npos);
  EXPECT_NE(page.find("too long"), std::string::npos);
  dictionary_clear();
}

}  // namespace

namespace {

// The account list download is a domain page: a user gets no list.
TEST_F(account_actions, account_list_download_needs_an_administrator) {
  embedded_files_register_all();
  ssi_list_entries saved = ssi_lists;
  ssi_lists.get_users_csv = get_users_csv;
  session(level_domain_admin, d1);
  std::string list = post({{s("nothing"), s("1")}}, "dom_accounts.csv");
  EXPECT_NE(list.find("application/csv"), std::string::npos);
  EXPECT_NE(list.find("\n201;"), std::string::npos);
  session(level_user, d1, ext[1]);
  list = post({{s("nothing"), s("1")}}, "dom_accounts.csv");
  EXPECT_NE(list.find("403"), std::string::npos);
  EXPECT_EQ(list.find("201"), std::string::npos);
  ssi_lists = saved;
}

}  // namespace

namespace {

// The user's own settings page: filled from its extension, saved through
// editaccount with the page's hints; the secrets are never shown.
TEST_F(account_actions, user_settings_page_round_trip) {
  embedded_files_register_all();
  dictionary_clear();
  load_dictionary();
  int row = ext_row(ext[1]);
  set_extension(ext[1], col_first_name, "Ann<b>");
  set_extension(ext[1], col_password, "sip-secret");
  set_extension(ext[1], col_anonymous, "true");
  session(level_user, d1, ext[1]);
  std::string page = post({{s("nothing"), s("1")}}, "usr_settings.htm");
  EXPECT_NE(page.find("value=\"Ann&#60;b&#62;\""), std::string::npos);
  EXPECT_EQ(page.find("sip-secret"), std::string::npos);
  EXPECT_NE(page.find("name=\"anonymous\" value=\"true\" checked"),
            std::string::npos);
  // The form as a browser posts it: the box unticked, passwords untouched.
  post({{s("editaccount"), s("1")},
        {s("password_hint"), s("password:sip_pass1:sip_pass2")},
        {s("check_hint"), s("false anonymous")},
        {s("update_hint"), s("true")},
        {s("first_name"), s("Ann")},
        {s("sip_pass1"), str()},
        {s("sip_pass2"), str()}},
       "usr_settings.htm");
  EXPECT_EQ(extensions.get(row, col_first_name), s("Ann"));
  EXPECT_EQ(extensions.get(row, col_anonymous), s("false"));
  EXPECT_EQ(extensions.get(row, col_password), s("sip-secret"));
  dictionary_clear();
}

}  // namespace
