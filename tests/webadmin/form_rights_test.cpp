// Who may run which form action: one row per action, one column per role,
// each cell run on a fresh configuration and judged by the action's effect.
//   S  the system administrator, in domain 1, on its rows;
//   D  a domain administrator of domain 1 on domain 1's rows;
//   D' the same administrator naming a row of domain 2 (by field, by value,
//      or by a session variable set as if the dispatch had copied it);
//   U  user 201 of domain 1 on its own rows;
//   U' user 201 naming a row of another account or of domain 2.
// A cell is R (the effect happens) or - (nothing changes); a cell marked P
// (an action's own check not built yet) is printed as pending, not judged.
#include <filesystem>
#include <iostream>
#include <string>

#include "callcontrol/voicemail_entries.h"
#include "config/config_backup.h"
#include "config/name_lookups.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "form_fixture.h"
#include "foundation/host_reboot.h"
#include "foundation/log.h"
#include "webadmin/process_entries.h"

namespace {

// The order is shared by three other places: role_names, the levels in as(), and the character
// positions in the cells of a row. A new role goes before role_count, which bounds the loop over
// the roles, and needs an entry in all three.
enum role { S, D, Dp, U, Up, role_count };
const char* const role_names[] = {"S", "D", "D'", "U", "U'"};

// Declared ahead because the two function types below take the fixture, while the fixture itself
// comes after the row type.
struct rights;
using form_of = fields (*)(rights& w, bool foreign);
using ran_of = bool (*)(rights& w, bool foreign);

// One line of the table. For each cell run_table calls form to prepare rows and session variables
// and get the fields, posts them, then calls ran to look for the effect. Both are plain function
// pointers, so their lambdas capture nothing and hand things on through the fixture w.
struct rights_row {
  const char* action;
  // Indexed by role, so the string needs five characters. "RR-R-" means that the effect happens
  // for S, D and U and must not happen for D' and U'.
  const char* cells;  // five of R, -, P for S D D' U U'
  // With the switches off, a row that has a setting expects - for D instead of its R, and a row
  // with -1 is left out of that run.
  int setting;        // the domain administrator's switch, or -1
  form_of form;
  // Must return false on an untouched configuration, since that is how a refused action is
  // recognised. It runs after the post and finds the session as the action left it.
  ran_of ran;
  // The action is a stand-in: ran is its log line. Once it is built the
  // row is printed as pending until its probe judges the real effect.
  bool stand_in = false;
};

// The replaced hooks are lambdas without captures, so what they record lives outside the fixture.
// The first four count calls; welcomed and mailed hold the account or domain row of the last call,
// with 0 for no call. SetUp clears all six for each cell.
int restores, reboots, midnights, check_syncs, welcomed, mailed;

// Adds to the basic configuration one row of each kind that the actions work on, mostly in pairs
// for domain 1 and domain 2, so that a foreign row exists to be named. The row numbers are
// assigned again by each SetUp.
struct rights : form_fixture {
  int acc301 = 0, plan1 = 0, plan2 = 0, profile1 = 0, profile2 = 0;
  int moh = 0, access = 0, alias_more = 0, parm = 0;
  // Filled by a row's form and read by its ran, for rows that are made only for one action. SetUp
  // does not reset them, so a probe may use them only when its own form has set them.
  int queue = 0, doomed = 0;
  // These initialisers run once, when the fixture is constructed and before SetUp replaces the
  // hooks. Saving them inside SetUp would also work only as long as each SetUp is preceded by a
  // TearDown.
  void (*saved_restored)() = on_configuration_restored;
  void (*saved_reboot)() = host_reboot;
  webadmin_process_entries saved_process = webadmin_process_calls;
  voicemail_entries saved_voicemail = voicemail_calls;
  str saved_default = default_config_file_name;

  // Runs once per cell, not once per test. The base comes first because the rows below need its
  // domains d1 and d2.
  void SetUp() override {
    form_fixture::SetUp();
    restores = reboots = midnights = check_syncs = welcomed = mailed = 0;
    // Events of other kinds pass uncounted: the comparison adds 1 for "check-sync" and 0 for
    // anything else, so the checksync row can ask for exactly one.
    voicemail_calls.send_event_to_registrations = [](int, int, const str& event,
                                                     const str&, const str&) {
      check_syncs += event == "check-sync";
    };
    on_configuration_restored = [] { ++restores; };
    // The restart row really posts its action as the system administrator, so the hook has to be
    // replaced before any post; the probe then asks for exactly one call.
    host_reboot = [] { ++reboots; };
    webadmin_process_calls.midnight_job = [] { ++midnights; };
    // The restore row is judged by the log line about a default configuration that cannot be
    // found, so no file of this name may exist in the working directory.
    default_config_file_name = str("missing.tar");
    // The account that D' reaches for: it is in domain 2, while the session stays in domain 1.
    acc301 = add_extension(d2, "301");
    plan1 = plan("P1", d1);
    plan2 = plan("P2", d2);
    profile1 = profile("B1", d1);
    profile2 = profile("B2", d2);
    // Here and in the helpers below, the fourth argument of set is false for the earlier columns
    // of a row and true for the last one. Keep that when adding a column.
    moh = mohs.new_row(false);
    mohs.set(moh, col_name, str("Hold"), true, false);
    access = accesslist.new_row(false);
    accesslist.set(access, col_adr, str("10.9.9.9"), false, false);
    accesslist.set(access, col_mask, str("32"), true, false);
    // A further name for domain 1, which domaindel removes and domainedit opens by its row number.
    alias_more = domain_alias.new_row(false);
    domain_alias.set(alias_more, col_domain, str(d1, 1), false, false);
    domain_alias.set(alias_more, col_name, str("more.example"), true, false);
    // The savepnp row posts a field with this parameter's name and expects "old" to become "new",
    // so the name here and the field there must agree.
    parm = pnp_parms.new_row(false);
    pnp_parms.set(parm, col_name, str("wa_parm"), false, false);
    pnp_parms.set(parm, col_value, str("old"), true, false);
    // Files an earlier cell wrote.
    std::filesystem::remove_all("dump");
    // The probes of upload, dump, quickdump and loadcore only ask whether a file exists. A file
    // left by the S cell would make the D cell after it look as if the refused action had run.
    std::filesystem::remove("html/up.txt");
    // The file name comes from a setting, so it is read after the base has set up the
    // configuration, and it is the same expression that the loadcore probe uses.
    std::filesystem::remove(
        "html/" + std::string(get_setting(setting_ring_description).c_str()));
    // The clearlog row expects this line to be gone. It is written in each SetUp, so a refused
    // clearlog still finds it and its probe returns false.
    log_write(log_web, 1, str("marker"), str::null);
  }
  // Puts back the hooks before the base takes down its part. This also ends the replacements that
  // single rows make in voicemail_calls, such as send_welcome_email or delete_message, so they
  // last for one cell only.
  void TearDown() override {
    on_configuration_restored = saved_restored;
    host_reboot = saved_reboot;
    webadmin_process_calls = saved_process;
    voicemail_calls = saved_voicemail;
    default_config_file_name = saved_default;
    form_fixture::TearDown();
  }
  int plan(const char* name, int domain) {
    int p = dial_plan.new_row(false);
    dial_plan.set(p, col_domain, str(domain, 1), false, false);
    dial_plan.set(p, col_name, str(name), true, false);
    return p;
  }
  // Makes a button list with one button. The list comes first because the button refers to it by
  // its row number.
  int profile(const char* name, int domain) {
    int p = button_lists.new_row(false);
    button_lists.set(p, col_domain, str(domain, 1), false, false);
    button_lists.set(p, col_name, str(name), true, false);
    int b = buttons.new_row(false);
    buttons.set(b, col_number, str("1"), false, false);
    buttons.set(b, col_profile, str(p, 1), true, false);
    return p;
  }
  // Opens the session for a role. D and D' get the same level, and so do U and U'; they differ
  // only in the foreign flag given to form and ran. Each role, S included, starts in domain 1 with
  // account 201 as its "id".
  http_session& as(role r) {
    static const int levels[] = {level_system_admin, level_domain_admin,
                                 level_domain_admin, level_user, level_user};
    http_session& s = session(levels[r], d1);
    s.variables[str("id")] = str(ext[1], 1);
    return s;
  }
  // The fixture keeps a single session, so the first one is the right one. It must exist already:
  // as() has to run before any form or probe that calls this.
  http_session& current() { return http_sessions.begin()->second; }
  // With user 0 the user column stays unset, which makes a shared entry of the domain; otherwise
  // the entry is personal to that account. The first name "Old" keeps it apart from the "Ann" that
  // the rows post.
  int entry(int domain, int user) {
    int e = adrbook.new_row(false);
    adrbook.set(e, col_domain, str(domain, 1), false, false);
    if (user) adrbook.set(e, col_user, str(user, 1), false, false);
    adrbook.set(e, col_first, str("Old"), true, false);
    return e;
  }
  // Sets only the owning account, which is enough for the clearreg probe, as that counts
  // registrations by owner.
  void registration_of(int account) {
    int r = registrations.new_row(false);
    registrations.set(r, col_tuser, str(account, 1), true, false);
  }
  // A booking moderated by the account, with its times; kept in doomed.
  int schedule_of(int account) {
    // Kept in the fixture as well as returned: the form posts the number, and the delete_conf
    // probe later asks whether that row still exists.
    doomed = schedules.new_row(false);
    schedules.set(doomed, col_moderator, str(account, 1), false, false);
    // The load_conf row writes recordings/conference4711.wav with the same number in its name, so
    // change both together.
    schedules.set(doomed, col_mpin, str("4711"), false, false);
    schedules.set(doomed, col_start, str("1798761600"), false, false);
    schedules.set(doomed, col_end, str("1798765200"), true, false);
    return doomed;
  }
  // The account a role works on: 201; for D' 301 of domain 2, put into
  // the session variable "id" as if the dispatch had copied it; for U' 202,
  // which a user can only post as a field (never copied for a user).
  int target_of(bool foreign) {
    // Changes nothing, so probes can call it after the post. It tells D' from U' by the level of
    // the session: foreign gives account 202 at user level and 301 at any other.
    if (!foreign) return ext[1];
    return current().level == level_user ? ext[2] : acc301;
  }
  // The variant for forms: it also moves the session to the foreign account, but only above user
  // level. For U' it returns 202 while "id" stays 201. Call it before the post, and use target_of
  // in the probe.
  int target(bool foreign) {
    int a = target_of(foreign);
    if (foreign && current().level != level_user)
      current().variables[str("id")] = str(a, 1);
    return a;
  }
};

// Row numbers are compared and posted as text, in columns, fields and session variables alike.
str n(int v) { return str(v, 1); }

// For actions that need a single field. Its value is either a plain "1" or the row the action is
// to work on, as in one("da", n(w.access)).
fields one(const char* action, const str& value = str("1")) {
  return {{str(action), value}};
}

// clang-format off
const rights_row rows[] = {
    // The system administrator's actions.
    {"save", "R----", -1,
     [](rights&, bool) { return fields{{str("save"), str("1")}, {str("pw_user"), str("boss")}}; },
     [](rights&, bool) { return get_setting(setting_pw_user) == "boss"; }},
    {"adddomain", "R----", -1,
     [](rights&, bool) { return fields{{str("adddomain"), str("1")}, {str("primary_name"), str("new.example")}}; },
     [](rights&, bool) { return find_domain_exact(str("new.example")) != 0; }},
    {"savetar", "R----", -1,
     [](rights&, bool) { return fields{{str("savetar"), str("1")}, {str("tar"), config_backup()}}; },
     [](rights&, bool) { return restores == 1; }},
    {"savepnp", "R----", -1,
     [](rights&, bool) { return fields{{str("savepnp"), str("1")}, {str("wa_parm"), str("new")}}; },
     [](rights& w, bool) { return pnp_parms.get(w.parm, col_value) == "new"; }},
    {"loadcore", "R----", -1,
     [](rights&, bool) { return fields{{str("loadcore"), str("1")}, {str("ringtones"), str("<ringtones/>")}}; },
     [](rights&, bool) { return std::filesystem::exists("html/" + std::string(get_setting(setting_ring_description).c_str())); }},
    {"savemoh", "R----", -1,
     [](rights&, bool) { return fields{{str("savemoh"), str("1")}, {str("name"), str("Jazz")}, {str("type"), str("file")}}; },
     [](rights&, bool) { return mohs.find(col_name, str("Jazz")) != 0; }},
    {"deletemoh", "R----", -1,
     [](rights& w, bool) { return fields{{str("deletemoh"), str("1")}, {str("moh"), n(w.moh)}}; },
     [](rights& w, bool) { return !mohs.row_exists(w.moh); }},
    {"newmoh", "R----", -1,
     [](rights& w, bool) { w.current().variables[str("moh_id")] = str("7"); return one("newmoh"); },
     [](rights& w, bool) { return w.current().variables[str("moh_id")].empty(); }},
    {"restart", "R----", -1, [](rights&, bool) { return one("restart"); },
     [](rights&, bool) { return reboots == 1; }},
    {"restore", "R----", -1, [](rights&, bool) { return one("restore"); },
     [](rights& w, bool) { return w.count_log("Cannot restore default configuration because the default configuration cannot be found.") == 1; }},
    {"upload", "R----", -1,
     [](rights&, bool) { return fields{{str("upload"), str("1")}, {str("name"), str("html/up.txt")}, {str("file"), str("x")}}; },
     [](rights&, bool) { return std::filesystem::exists("html/up.txt"); }},
    {"dump", "R----", -1, [](rights&, bool) { return one("dump"); },
     [](rights&, bool) { return std::filesystem::exists("dump/info.txt"); }},
    {"quickdump", "R----", -1, [](rights&, bool) { return one("quickdump"); },
     [](rights&, bool) { return std::filesystem::exists("dump/quickinfo_1.txt"); }},
    {"templates", "R----", -1,
     [](rights&, bool) { return fields{{str("templates"), str("1")}, {str("1"), str("sw t.htm")}, {str("sw"), str("true")}, {str("t.htm"), str("x")}}; },
     [](rights&, bool) { return email_templates.find(col_name, str("t.htm")) != 0; }},
    {"editdomainname", "R----", -1,
     [](rights&, bool) { return fields{{str("editdomainname"), str("1")}, {str("primary_name"), str("d1.example")}, {str("max_accounts"), str("77")}}; },
     [](rights& w, bool) { return domains.get(w.d1, col_max_accounts) == "77"; }},
    {"getconfig", "R----", -1, [](rights&, bool) { return one("getconfig"); },
     [](rights& w, bool) { return w.count_log("HTTP client: Cannot resolve URL ") == 1; }},
    {"clearlog", "R----", -1, [](rights&, bool) { return one("clearlog"); },
     [](rights& w, bool) { return w.count_log("marker") == 0; }},
    {"domaindel", "R----", -1,
     [](rights& w, bool) { return one("domaindel", n(w.alias_more)); },
     [](rights& w, bool) { return !domain_alias.row_exists(w.alias_more); }},
    {"gotodomain", "R----", -1,
     [](rights& w, bool) { return one("gotodomain", n(w.d2)); },
     [](rights& w, bool) { return w.current().variables[str("domain")] == n(w.d2); }},
    {"domainedit", "R----", -1,
     [](rights& w, bool) { return one("domainedit", n(w.alias_more)); },
     [](rights& w, bool) { return w.current().variables[str("alias_name")] == "more.example"; }},
    {"midnight_event", "R----", -1, [](rights&, bool) { return one("midnight_event"); },
     [](rights&, bool) { return midnights == 1; }},
    {"addaccess", "R----", -1,
     [](rights&, bool) { return fields{{str("addaccess"), str("1")}, {str("ip"), str("10.1.1.1")}, {str("netmask"), str("32")}}; },
     [](rights&, bool) { return accesslist.find(col_adr, str("10.1.1.1")) != 0; }},
    {"da", "R----", -1, [](rights& w, bool) { return one("da", n(w.access)); },
     [](rights& w, bool) { return !accesslist.row_exists(w.access); }},
    {"editmoh", "R----", -1, [](rights& w, bool) { return one("editmoh", n(w.moh)); },
     [](rights& w, bool) { return w.current().variables[str("moh_id")] == n(w.moh); }},
    // Dial plans: the switch dp_dom_admin.
    {"adddialplan", "RR---", setting_dp_dom_admin,
     [](rights&, bool) { return fields{{str("adddialplan"), str("1")}, {str("name"), str("New")}}; },
     [](rights& w, bool foreign) { return dial_plan.find2(col_name, str("New"), col_domain, n(foreign ? w.d2 : w.d1)) != 0; }},
    {"dialplanedit", "RR---", setting_dp_dom_admin,
     [](rights& w, bool foreign) { return one("dialplanedit", n(foreign ? w.plan2 : w.plan1)); },
     [](rights& w, bool foreign) { return w.current().variables[str("dialplan")] == n(foreign ? w.plan2 : w.plan1); }},
    {"dialplandel", "RR---", setting_dp_dom_admin,
     [](rights& w, bool foreign) { return one("dialplandel", n(foreign ? w.plan2 : w.plan1)); },
     [](rights& w, bool foreign) { return !dial_plan.row_exists(foreign ? w.plan2 : w.plan1); }},
    {"savedial", "RR---", setting_dp_dom_admin,
     [](rights& w, bool foreign) {
       // The plan is named twice, in the session and in the form. For D' and U' both name plan2,
       // so agreement between the two must not be enough to rename it.
       int p = foreign ? w.plan2 : w.plan1;
       w.current().variables[str("dialplan")] = n(p);
       return fields{{str("savedial"), str("1")}, {str("dialplan"), n(p)}, {str("name"), str("Renamed")}}; },
     [](rights& w, bool foreign) { return dial_plan.get(foreign ? w.plan2 : w.plan1, col_name) == "Renamed"; }},
    // Trunks: the switch trunk_dom_admin.
    {"addtrunk", "RR---", setting_trunk_dom_admin,
     [](rights& w, bool foreign) {
       // A "trunk" in the session makes this a change to that existing trunk; without it the
       // action is to create a new one.
       if (foreign) w.current().variables[str("trunk")] = n(w.t2);
       return fields{{str("addtrunk"), str("1")}, {str("name"), str("NewT")}}; },
     [](rights& w, bool foreign) {
       // The two cases leave different traces: a foreign attempt would show as a new name on t2,
       // an allowed one as an additional trunk of domain 1.
       return foreign ? trunks.get(w.t2, col_name) == "NewT" : trunks.find2(col_name, str("NewT"), col_domain, n(w.d1)) != 0; }},
    {"setrates", "RR---", setting_trunk_dom_admin,
     [](rights& w, bool foreign) {
       rates.clear();  // the tables' reset keeps the rates
       // One line of rates is expected to give exactly one row for the trunk, so rows left by an
       // earlier cell would distort the count.
       return fields{{str("setrates"), str("1")}, {str("trunk"), n(foreign ? w.t2 : w.t1)}, {str("rates"), str("Land,2,0.1\r\n")}}; },
     [](rights& w, bool foreign) { return rates.count(col_trunk, n(foreign ? w.t2 : w.t1)) == 1; }},
    {"deletetrunk", "RR---", setting_trunk_dom_admin,
     [](rights& w, bool foreign) { return fields{{str("deletetrunk"), str("1")}, {str("trunk"), n(foreign ? w.t2 : w.t1)}}; },
     [](rights& w, bool foreign) { return !trunks.row_exists(foreign ? w.t2 : w.t1); }},
    {"trunkdel", "RR---", setting_trunk_dom_admin,
     [](rights& w, bool foreign) { return one("trunkdel", n(foreign ? w.t2 : w.t1)); },
     [](rights& w, bool foreign) { return !trunks.row_exists(foreign ? w.t2 : w.t1); }},
    {"trunkreg", "RR---", setting_trunk_dom_admin,
     [](rights& w, bool foreign) { return one("trunkreg", n(foreign ? w.t2 : w.t1)); },
     [](rights& w, bool foreign) { return w.count_log("Web interface triggered reregistration of trunk " + std::to_string(foreign ? w.t2 : w.t1)) == 1; }},
    // Accounts: the switch ac_dom_admin; new accounts go to the session's
    // domain only.
    {"addacc", "RR---", setting_ac_dom_admin,
     [](rights&, bool) { return fields{{str("addacc"), str("1")}, {str("type"), str("hunts")}, {str("account"), str("600")}}; },
     [](rights& w, bool foreign) { return find_account(foreign ? w.d2 : w.d1, str("600"), false) != 0; }},
    {"editdomain", "RR---", -1,
     [](rights&, bool) { return fields{{str("editdomain"), str("1")}, {str("email_cdr"), str("x@example.com")}}; },
     [](rights& w, bool foreign) { return domains.get(foreign ? w.d2 : w.d1, col_email_cdr) == "x@example.com"; }},
    // Buttons.
    {"addbutton", "RR---", -1,
     [](rights&, bool) { return fields{{str("addbutton"), str("1")}, {str("name"), str("Lobby")}}; },
     [](rights& w, bool foreign) { return button_lists.find2(col_name, str("Lobby"), col_domain, n(foreign ? w.d2 : w.d1)) != 0; }},
    {"bd", "RR---", -1,
     [](rights& w, bool foreign) { return one("bd", n(foreign ? w.profile2 : w.profile1)); },
     [](rights& w, bool foreign) { return !button_lists.row_exists(foreign ? w.profile2 : w.profile1); }},
    {"bc", "RR---", -1,
     [](rights& w, bool foreign) { return one("bc", n(foreign ? w.profile2 : w.profile1)); },
     [](rights&, bool foreign) { return button_lists.find(col_name, str(foreign ? "B2 (Copy)" : "B1 (Copy)")) != 0; }},
    {"savebutton shared", "RR---", -1,
     [](rights& w, bool foreign) { return fields{{str("savebutton"), str("1")}, {str("button"), n(foreign ? w.profile2 : w.profile1)}, {str("name"), str("Saved")}}; },
     [](rights& w, bool foreign) { return button_lists.get(foreign ? w.profile2 : w.profile1, col_name) == "Saved"; }},
    {"savebutton personal", "RR-R-", -1,
     [](rights& w, bool foreign) {
       // The form itself names no account; only the session does. For D' the session now says 301.
       // For U' it still says 201, so the action may save buttons for 201, but the probe looks for
       // a list of 202 and must find none.
       w.target(foreign);
       return fields{{str("savebutton"), str("1")}, {str("mode"), str("user")}, {str("a0"), str("5")}}; },
     [](rights& w, bool foreign) { return button_lists.find(col_user, n(w.target_of(foreign))) != 0; }},
    {"editbutton", "RR-R-", -1,
     [](rights& w, bool foreign) {
       // Only the account is foreign here. The profile is profile1 of domain 1 in each case, and
       // the probe reads which profile the target account has afterwards.
       w.target(foreign);
       return fields{{str("editbutton"), str("1")}, {str("profile"), n(w.profile1)}}; },
     [](rights& w, bool foreign) { return get_extension_setting(w.target_of(foreign), col_profile) == n(w.profile1); }},
    {"editaccount", "RR-R-", -1,
     [](rights& w, bool foreign) { w.target(foreign); return fields{{str("editaccount"), str("1")}, {str("first_name"), str("Ann")}}; },
     [](rights& w, bool foreign) { return get_extension_setting(w.target_of(foreign), col_first_name) == "Ann"; }},
    {"addreg", "RR---", -1,
     [](rights& w, bool foreign) { w.target(foreign); return fields{{str("addreg"), str("1")}, {str("contact"), str("sip:x@127.0.0.1")}}; },
     [](rights& w, bool foreign) { return registrations.find2(col_tuser, n(w.target_of(foreign)), col_contact, str("sip:x@127.0.0.1")) != 0; }},
    {"clearreg", "RR-R-", -1,
     [](rights& w, bool foreign) { w.registration_of(w.target(foreign)); return one("clearreg"); },
     [](rights& w, bool foreign) { return registrations.count(col_tuser, n(w.target_of(foreign))) == 0; }},
    {"welcome", "RR-R-", -1,
     [](rights& w, bool foreign) {
       w.target(foreign);
       // Records the account instead of counting, so that a mail for the wrong account does not
       // pass as the effect: for D' only a call with 301 would count.
       voicemail_calls.send_welcome_email = [](int a) { welcomed = a; };
       return one("welcome"); },
     [](rights& w, bool foreign) { return welcomed == w.target_of(foreign); }},
    {"checksync", "RR-R-", -1,
     [](rights& w, bool foreign) {
       int a = w.target(foreign);
       // Built here and not with registration_of, because the action is given the number of the
       // registration and that helper does not return it.
       int r = registrations.new_row(false);
       registrations.set(r, col_tuser, n(a), true, false);
       return one("checksync", n(r)); },
     [](rights&, bool) { return check_syncs == 1; }},
    {"send_cdr", "RR---", -1,
     [](rights& w, bool) {
       // Both domains get an address, so a missing one cannot be the reason that domain 2 receives
       // no mail. D' passes when mailed is anything but d2, including d1, the domain of its own
       // session.
       for (int d : {w.d1, w.d2}) domains.set(d, col_email_cdr, str("cdr@example.com"), true, false);
       voicemail_calls.send_cdr_email = [](int d, int, const str&) { mailed = d; };
       return one("send_cdr"); },
     [](rights& w, bool foreign) { return mailed == (foreign ? w.d2 : w.d1); }},
    {"searchadrbook", "RRRRR", -1,
     [](rights&, bool) { return fields{{str("searchadrbook"), str("1")}, {str("search"), str("ann")}}; },
     [](rights& w, bool) { return w.current().variables[str("search")] == "ann"; }},
    // The own session only: a foreign "id" sends nothing, but the count of
    // the session is written.
    {"sendim", "RRRRR", -1,
     [](rights& w, bool foreign) { w.target(foreign); return fields{{str("sendim"), str("1")}, {str("im_dest"), str("202")}, {str("im_msg"), str("hi")}}; },
     [](rights& w, bool) { return w.current().variables[str("im_delivered")] == "0"; }},
    {"sq", "RRRRR", -1,
     [](rights& w, bool) {
       // The queue's own row is created first, as its number goes into the account 500.
       int q = w.add_account(w.d1, t_acds, "500", acds.new_row(true));
       // Lists queue 500 for account 201, the account that all five roles have in their session.
       w.set_extension(w.ext[1], col_showacd, "500");
       // The action is given the name "500", but the session is expected to hold the row number of
       // the account, so the number is kept for the probe.
       w.queue = q;
       return one("sq", str("500")); },
     [](rights& w, bool) { return w.current().variables[str("queue")] == n(w.queue); }},
    {"addconf", "RRRRR", -1,
     [](rights& w, bool) {
       int room = conferences.new_row(false);
       conferences.set(room, col_length, str("4"), true, false);
       // Account 700 refers to the room by row number, so the room has to exist before it.
       w.add_account(w.d1, t_conferences, "700", room);
       // Nothing foreign is named here: each role books as account 201, which is why all five
       // cells are R. The probe expects exactly one booking with that moderator.
       return fields{{str("addconf"), str("1")}, {str("room"), str("700")}, {str("date"), str("1/5/27")}, {str("start"), str("9:30")}, {str("end"), str("10:30")}}; },
     [](rights& w, bool) { return schedules.count(col_moderator, n(w.ext[1])) == 1; }},
    {"addadrbook shared", "RR---", -1,
     [](rights& w, bool foreign) {
       // The probe wants one "Ann" that is also the shared entry of domain 1. The count matters:
       // without any "Ann" both lookups can return 0 and would compare as equal.
       fields f{{str("addadrbook"), str("1")}, {str("type"), str("domain")}, {str("number"), str("2125550100")}, {str("first"), str("Ann")}};
       // Naming an existing entry turns the addition into a change, here of a shared entry of
       // domain 2.
       if (foreign) f[str("adrbook")] = n(w.entry(w.d2, 0));
       return f; },
     [](rights& w, bool) { return adrbook.count(col_first, str("Ann")) == 1 && adrbook.find(col_first, str("Ann")) == adrbook.find2(col_domain, n(w.d1), col_user, str()); }},
    {"addadrbook personal", "RR-R-", -1,
     [](rights& w, bool foreign) {
       fields f{{str("addadrbook"), str("1")}, {str("number"), str("2125550100")}, {str("first"), str("Ann")}};
       // The foreign entry belongs to account 202 but lies in domain 1, so for D' as well as U' it
       // is the owner and not the domain that differs. The session keeps account 201.
       if (foreign) f[str("adrbook")] = n(w.entry(w.d1, w.ext[2]));
       return f; },
     [](rights& w, bool) { return adrbook.find2(col_user, n(w.ext[1]), col_first, str("Ann")) != 0; }},
    // D' has no row to name here: it imports into its own domain.
    {"loadadrbook shared", "RRR--", -1,
     [](rights&, bool) { return fields{{str("loadadrbook"), str("1")}, {str("type"), str("domain")}, {str("csv"), str("Ann;Lee;2125550100\r\n")}}; },
     [](rights& w, bool) { return adrbook.find2(col_domain, n(w.d1), col_first, str("Ann")) != 0; }},
    {"loadadrbook personal", "RRRRR", -1,
     [](rights&, bool) { return fields{{str("loadadrbook"), str("1")}, {str("csv"), str("Ann;Lee;2125550100\r\n")}}; },
     [](rights& w, bool) { return adrbook.find2(col_user, n(w.ext[1]), col_first, str("Ann")) != 0; }},
    {"adrbookdel shared", "RR---", -1,
     [](rights& w, bool foreign) { w.doomed = w.entry(foreign ? w.d2 : w.d1, 0); return one("adrbookdel", n(w.doomed)); },
     [](rights& w, bool) { return !adrbook.row_exists(w.doomed); }},
    {"adrbookdel personal", "RR-R-", -1,
     [](rights& w, bool foreign) { w.doomed = w.entry(w.d1, foreign ? w.ext[2] : w.ext[1]); return one("adrbookdel", n(w.doomed)); },
     [](rights& w, bool) { return !adrbook.row_exists(w.doomed); }},
    {"msgdel", "RR-R-", -1,
     [](rights& w, bool foreign) {
       w.doomed = messages.new_row(false);
       // For D' target() also puts 301 into the session, so message and session name the same
       // account, and that match alone must not let the deletion through. For U' the session stays
       // at 201 and the message belongs to 202.
       messages.set(w.doomed, col_user, n(w.target(foreign)), true, false);
       // Really removes the row, so the probe can check the table and needs no counter.
       voicemail_calls.delete_message = [](int row) { messages.delete_row(row); };
       return one("msgdel", n(w.doomed)); },
     [](rights& w, bool) { return !messages.row_exists(w.doomed); }},
    {"delete_conf", "RR-R-", -1,
     [](rights& w, bool foreign) { return one("delete_conf", n(w.schedule_of(w.target(foreign)))); },
     [](rights& w, bool) { return !schedules.row_exists(w.doomed); }},
    {"sched_conf", "RR-R-", -1,
     [](rights& w, bool foreign) { return one("sched_conf", n(w.schedule_of(w.target(foreign)))); },
     [](rights& w, bool) { return w.sent.find(str("text/calendar")) >= 0; }},
    {"load_conf", "RR-R-", -1,
     [](rights& w, bool foreign) {
       // The allowed roles need a recording to be sent. The file may stay for later cells, because
       // the probe looks for audio/wav in the response, which post() clears each time.
       std::filesystem::create_directories("recordings");
       std::ofstream("recordings/conference4711.wav") << "RIFF";
       return one("load_conf", n(w.schedule_of(w.target(foreign)))); },
     [](rights& w, bool) { return w.sent.find(str("audio/wav")) >= 0; }},
    // A user: only a call of its own account.
    {"delete_call", "RR-R-", -1,
     [](rights& w, bool foreign) {
       w.doomed = calls.new_row(false);
       calls.set(w.doomed, col_id, str("call-1"), false, false);
       // What makes the call foreign depends on the role: D' gets a call of domain 2, while U'
       // gets one in its own domain 1 that belongs to account 202.
       calls.set(w.doomed, col_domain, n(foreign && w.current().level != level_user ? w.d2 : w.d1), false, false);
       calls.set(w.doomed, col_extension, n(foreign ? w.ext[2] : w.ext[1]), true, false);
       return one("delete_call", n(w.doomed)); },
     [](rights& w, bool) { return !calls.row_exists(w.doomed); }},
};
// clang-format on

void run_table(rights& w, const char* switch_value) {
  int pending = 0;
  for (const rights_row& row : rows) {
    // True only in the run with "false" and only for a row that names a switch; the line after it
    // drops the other rows, whose expectations do not depend on the switches.
    bool switched = row.setting >= 0 && std::string(switch_value) == "false";
    if (std::string(switch_value) == "false" && row.setting < 0) continue;
    for (int r = 0; r < role_count; ++r) {
      // The test framework has already called SetUp before the test body and calls TearDown after
      // it. Tearing down first keeps the calls paired: the first cell undoes the framework's
      // SetUp, and the framework undoes that of the last cell.
      w.TearDown();
      w.SetUp();
      // All three switches are set, not just the row's own, and only after SetUp, since that runs
      // anew for each cell.
      for (int s : {setting_trunk_dom_admin, setting_dp_dom_admin,
                    setting_ac_dom_admin})
        setting_values[s] = str(switch_value);
      // Must come before the form, which reads the session through current().
      w.as(role(r));
      bool foreign = r == Dp || r == Up;
      // Called once per cell, because many forms add rows or change the session; a second call
      // would add them twice.
      fields f = row.form(w, foreign);
      w.post(f);
      char cell = row.cells[r];
      // The switch takes the right from the domain administrator alone: with it off, "RR---" is
      // judged as "R----", and S keeps its R.
      if (switched && r == D) cell = '-';
      std::string label = std::string(row.action) + " as " + role_names[r] +
                          " (switches " + switch_value + ")";
      if (row.stand_in && r == S && !row.ran(w, foreign)) {
        ++pending;
        std::cout << "[ PENDING  ] " << row.action
                  << ": built now; its row is to judge the real effect\n";
        // Leaves the loop over the roles, so a row found pending in its S cell is counted once and
        // not tried for the others.
        break;
      }
      if (cell == 'P') {
        ++pending;
        std::cout << "[ PENDING  ] " << label
                  << ": the action's own check is not built\n";
        continue;
      }
      // Checks both directions: an R cell fails when nothing happened, a - cell when something
      // did. EXPECT lets the table run on after a failure, so one run reports each wrong cell by
      // its label.
      EXPECT_EQ(row.ran(w, foreign), cell == 'R') << label;
    }
  }
  std::cout << "[ PENDING  ] " << pending << " cells\n";
}

// Runs the whole table; with the switches on, the cells hold as they are written.
TEST_F(rights, every_action_by_every_role) { run_table(*this, "true"); }

// Runs only the rows that name a switch, and shows that turning it off stops D without touching S.
TEST_F(rights, with_the_domain_administrators_switches_off) {
  run_table(*this, "false");
}

}  // namespace
