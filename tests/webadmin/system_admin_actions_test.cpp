// The system administrator's actions: the settings form and its secrets,
// restores, uploads that must stay in the working directory, templates,
// the access list, music on hold and the machine's commands.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "config/config_backup.h"
#include "config/name_lookups.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "form_fixture.h"
#include "foundation/files.h"
#include "foundation/hash.h"
#include "foundation/host_reboot.h"
#include "foundation/ip_address.h"
#include "provisioning/ringtones.h"
#include "transport/access_list.h"
#include "webadmin/process_entries.h"
#include "webadmin/system_actions.h"

namespace {

// Posts the system administrator's forms and then checks what they changed: settings, table rows,
// files on disk, session variables, log lines or counts kept by replaced hooks. The fixture logs
// in with domain d1 before a test; a posted field such as "save" or "upload" then picks the
// action. Much of the state is global to the process, so tests put their hooks back themselves and
// the fixture empties the access list. For a refusal the proof is an old value, a missing file or
// an unchanged count.
struct system_actions : form_fixture {
  void SetUp() override {
    form_fixture::SetUp();
    session(level_system_admin, d1);
  }
  void TearDown() override {
    // The access list is reached without an object, so it outlives the fixture, and entries left
    // in it would block addresses in later tests of the same process.
    access_list::clear();
    form_fixture::TearDown();
  }
  static std::string text(const str& s) {
    return std::string(s.data(), s.length());
  }
};

// A row puts "old" into the settings, posts its fields and reads one setting back, so an expected
// "old" means the post was refused or ignored. The pair pw_pass1 and pw_pass2 is stored as a
// digest, whereas pw_pass goes in as typed. For pw_user an "@" is accepted at the end, as in
// "admin@@", but not in front of other text, as in "admin@x".
TEST_F(system_actions, settings_form) {
  struct {
    fields posted;
    int setting;
    const char* expected;
  } rows[] = {
      {{{str("pw_pass1"), str("secret")}, {str("pw_pass2"), str("secret")}},
       setting_pw_pass,
       "5ebe2294ecd0e0f08eab7690d2a6ee69"},
      // unequal or empty pairs keep the password (empty admits nobody)
      {{{str("pw_pass1"), str("a")}, {str("pw_pass2"), str("b")}},
       setting_pw_pass,
       "old"},
      {{{str("pw_pass1"), str()}, {str("pw_pass2"), str()}},
       setting_pw_pass,
       "old"},
      {{{str("pw_pass1"), str("secret")}}, setting_pw_pass, "old"},
      // the key itself is stored as given
      {{{str("pw_pass"), str("raw")}}, setting_pw_pass, "raw"},
      {{{str("pw_pass"), str()}}, setting_pw_pass, "old"},
      {{{str("email_pass"), str("m")}, {str("email_pass2"), str("m")}},
       setting_email_pass,
       "m"},
      {{{str("email_pass"), str("m")}, {str("email_pass2"), str("n")}},
       setting_email_pass,
       "old"},
      {{{str("email_pass"), str()}, {str("email_pass2"), str()}},
       setting_email_pass,
       "old"},
      {{{str("mysql_password"), str()}}, setting_mysql_password, "old"},
      {{{str("pw_user"), str("admin@")}}, setting_pw_user, "admin@"},
      {{{str("pw_user"), str("admin@@")}}, setting_pw_user, "admin@@"},
      {{{str("pw_user"), str("admin@x")}}, setting_pw_user, "old"},
      {{{str("pw_user"), str("@x")}}, setting_pw_user, "old"},
      {{{str("PW_USER"), str("a@x")}}, setting_pw_user, "old"},
      {{{str("pw_user"), str()}}, setting_pw_user, "old"},
      {{{str("Log_Level"), str("7")}}, setting_log_level, "7"},
      {{{str("no_such_key"), str("7")}}, setting_log_level, "old"},
  };
  for (auto& r : rows) {
    // All five are reset, so no row sees what an earlier one stored. For no_such_key the log level
    // is the setting that must stay untouched.
    for (int s : {setting_pw_pass, setting_email_pass, setting_mysql_password,
                  setting_pw_user, setting_log_level})
      setting_values[s] = str("old");
    fields f = r.posted;
    f[str("save")] = str("1");
    post(f);
    EXPECT_EQ(text(get_setting(r.setting)), r.expected)
        << text(r.posted.begin()->first) << "="
        << text(r.posted.begin()->second);
  }
  set_log_level(9);
  // Other settings of a form are stored whatever the pair does, and the
  // file holds them.
  post({{str("save"), str("1")},
        {str("pw_pass1"), str("a")},
        {str("pw_pass2"), str("b")},
        {str("pw_user"), str("boss@")},
        {str(""), str("keyless")}});
  EXPECT_EQ(get_setting(setting_pw_user), str("boss@"));
  EXPECT_NE(get_setting(22), str("keyless"));
  EXPECT_NE(text(read_file(settings_file_name)).find("boss@"),
            std::string::npos);
}

// The domain later.example is added after the archive is made, which marks a real restore: it
// stays while uploads are refused and is gone once the tables are back at the archive's state.
TEST_F(system_actions, restores_from_an_upload) {
  // A restore is taken into use by reading the tables again.
  static int restores;
  // The hook is a plain function pointer, so its lambda cannot capture and counts in a static. A
  // static keeps its value if the test runs twice in one process, hence the reset.
  restores = 0;
  void (*saved_hook)() = on_configuration_restored;
  on_configuration_restored = [] {
    ++restores;
    config_tables_setup();
  };
  int kept_session = int(http_sessions.size());
  str archive = config_backup();
  ASSERT_FALSE(archive.empty());
  add_domain("later.example", "1", "");
  struct {
    const char* name;
    str upload;
    bool restored;
  } rows[] = {
      {"no tar", str("this is no tar file at all"), false},
      {"cut", archive.left(700), false},
      {"empty", str(), false},
      {"backup", archive, true},
  };
  // The good archive has to come last, because it removes the domain that the refused rows still
  // expect. The counter is not reset between rows: it reads 0, 0, 0 and then 1.
  for (auto& r : rows) {
    post({{str("savetar"), str("1")}, {str("tar"), r.upload}});
    EXPECT_EQ(find_domain_exact(str("later.example")) == 0, r.restored)
        << r.name;
    EXPECT_EQ(restores, r.restored ? 1 : 0) << r.name;
  }
  on_configuration_restored = saved_hook;
  EXPECT_NE(find_domain_exact(str("d1.example")), 0);
  EXPECT_EQ(int(http_sessions.size()), kept_session);
  // "restore" needs the default file's name; without it the next action
  // runs instead.
  str saved = default_config_file_name;
  default_config_file_name = str();
  post({{str("restore"), str("1")}, {str("gotodomain"), str(d2, 1)}});
  // The session started on d1, so finding d2 shows that "gotodomain" ran although "restore" was in
  // the same post.
  EXPECT_EQ(http_sessions.begin()->second.variables[str("domain")], str(d2, 1));
  default_config_file_name = saved;
}

TEST_F(system_actions, uploads_stay_inside_the_working_directory) {
  // Seven bytes: a, NUL, b, CR, LF, c, CR. Without the explicit length the string would end at the
  // NUL; the line ends show that an upload is stored unconverted.
  std::string bytes("a\0b\r\nc\r", 7);
  // Refused names climb out with "..", start at the root, use backslashes, hold a NUL or are
  // empty. "a/../../x.txt" goes down one level and up two, so it ends above the start despite its
  // plain first folder. The length 11 is "html/y", the NUL and ".txt": 6 + 1 + 4.
  struct {
    std::string name;
    bool written;
  } rows[] = {
      {"html/x.txt", true},
      {"../x.txt", false},
      {"/tmp/wa3a_upload.txt", false},
      {"a/../../x.txt", false},
      {"\\tmp\\wa3a_upload.txt", false},
      {std::string("html/y\0.txt", 11), false},
      {"", false},
  };
  for (auto& r : rows) {
    // A mark left by the previous row would be mistaken for a refusal of this one.
    session(level_system_admin, d1).variables.erase(str("refused_item"));
    str name(r.name.data(), int(r.name.size()));
    post({{str("upload"), str("1")},
          {str("name"), name},
          {str("file"), str(bytes.data(), int(bytes.size()))}});
    EXPECT_EQ(
        session(level_system_admin, d1).variables.count(str("refused_item")),
        r.written ? 0u : 1u)
        << r.name;
    if (!r.written && r.name.find('\0') == std::string::npos)
      EXPECT_TRUE(logged_at("Upload refused for file name " + r.name, 2))
          << r.name;
  }
  EXPECT_EQ(text(read_file(str("html/x.txt"))), bytes);
  struct stat st;
  ASSERT_EQ(stat("html/x.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(logged_at("Uploaded file html/x.txt (7 bytes)", 0));
  // A refusal noted in the session does not prove that nothing was written, so the disk is checked
  // too. "html/y" is where the name with the NUL would end if it were opened as a C string.
  EXPECT_FALSE(std::filesystem::exists("../x.txt"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/wa3a_upload.txt"));
  EXPECT_FALSE(std::filesystem::exists("html/y"));
  // An empty file writes and logs nothing.
  post({{str("upload"), str("1")}, {str("name"), str("html/z.txt")}});
  EXPECT_FALSE(std::filesystem::exists("html/z.txt"));
  EXPECT_EQ(count_log("Uploaded file html/z.txt (0 bytes)"), 0);
  // The description files of "loadcore" go to html/ under the setting's
  // name, which must stay inside too.
  int tones = ringtone_count();
  post({{str("loadcore"), str("1")},
        {str("ringtones"),
         str("<ringtones><tone name=\"wa3a\" type=\"none\"></tone>"
             "</ringtones>")}});
  EXPECT_TRUE(std::filesystem::exists(
      "html/" + text(get_setting(setting_ring_description))));
  EXPECT_NE(ringtone_count(), tones);
  // Behind "html/" this becomes "html/../outside.xml", which is a file in the working directory
  // itself. It is refused all the same, and the check below therefore looks there and not one
  // level up.
  setting_values[setting_pnp_description] = str("../outside.xml");
  post({{str("loadcore"), str("1")}, {str("pnp"), str("<pnp/>")}});
  EXPECT_FALSE(std::filesystem::exists("outside.xml"));
  EXPECT_TRUE(logged_at("Upload refused for file name html/../outside.xml", 2));
}

TEST_F(system_actions, email_template_overrides) {
  auto add = [](const char* domain) {
    int r = email_templates.new_row(false);
    email_templates.set(r, col_name, str("email_welcome.htm"), false, false);
    email_templates.set(r, col_domain, str(domain), false, false);
    email_templates.set(r, col_content, str("old"), true, false);
    return r;
  };
  int system_row = add(""), domain_row = add("1");
  // Field "1" holds two words, the name of a switch field and the file it belongs to. With the
  // switch at "false" the system's row is removed; with "true" the new text is taken from the
  // field named after the file.
  post({{str("templates"), str("1")},
        {str("1"), str("sw email_welcome.htm")},
        {str("sw"), str("false")}});
  EXPECT_FALSE(email_templates.row_exists(system_row));
  EXPECT_TRUE(email_templates.row_exists(domain_row));
  // "true" creates the row, then updates the same one.
  for (const char* content : {"first", "second"})
    post({{str("templates"), str("1")},
          {str("1"), str("sw email_welcome.htm")},
          {str("sw"), str("true")},
          {str("email_welcome.htm"), str(content)}});
  row_set rows = email_templates.select(col_name, str("email_welcome.htm"),
                                        table::all, 0, false);
  // These are the row of domain 1 and the one created by the first "true" post. Had the second
  // post added its own, there would be three.
  ASSERT_EQ(rows.size(), 2u);
  int created = *rows.rbegin();
  EXPECT_EQ(email_templates.get(created, col_content), str("second"));
  EXPECT_EQ(email_templates.get(created, col_domain), str());
  EXPECT_EQ(email_templates.get(domain_row, col_content), str("old"));
}

TEST_F(system_actions, access_list_entries) {
  struct {
    const char* ip;
    const char* mask;
    bool added;
  } rows[] = {
      {"10.0.0.1", "33", false}, {"10.0.0.1", "-1", false},
      {"10.0.0.1", "x", false},  {"no address", "8", false},
      {"10.0.0.1", "32", true},  {"10.0.0.1", "32", true},
      {"[::1]", "129", false},   {"::1", "128", true},
  };
  for (auto& r : rows)
    post({{str("addaccess"), str("1")},
          {str("ip"), str(r.ip)},
          {str("netmask"), str(r.mask)},
          {str("type"), str("false")}});
  EXPECT_EQ(accesslist.size(), 2);
  EXPECT_EQ(access_list::size(), 2);
  int v4 = accesslist.find2(col_adr, str("10.0.0.1"), col_mask, str("32"));
  ASSERT_NE(v4, 0);
  EXPECT_EQ(accesslist.get(v4, col_type), str::f);
  EXPECT_FALSE(access_list::check_address(ip_from_text(str("10.0.0.1"))));
  EXPECT_TRUE(access_list::check_address(ip_from_text(str("10.0.0.2"))));
  EXPECT_FALSE(access_list::check_address(ip_from_text(str("::1"))));
  for (int r : accesslist.rows(table::all, 0, false))
    post({{str("da"), str(r, 1)}});
  EXPECT_EQ(accesslist.size(), 0);
  EXPECT_EQ(access_list::size(), 0);
  EXPECT_TRUE(access_list::check_address(ip_from_text(str("10.0.0.1"))));
}

TEST_F(system_actions, music_on_hold_and_machine_commands) {
  http_session& s = session(level_system_admin, d1);
  post({{str("savemoh"), str("1")},
        {str("name"), str("Jazz")},
        {str("type"), str("file")},
        {str("file"), str(" jazz.wav ")},
        {str("domain"), str(d1, 1)}});
  int row = mohs.find(col_name, str("Jazz"));
  ASSERT_NE(row, 0);
  // The type and the trimmed file name are joined by a colon; "wavein" below comes without a file
  // and is stored alone.
  EXPECT_EQ(mohs.get(row, col_string), str("file:jazz.wav"));
  EXPECT_EQ(s.variables[str("moh_id")], str(row, 1));
  // A missing name or type saves nothing; a row that does not exist gets
  // a new one.
  post({{str("savemoh"), str("1")}, {str("name"), str("Rock")}});
  EXPECT_EQ(mohs.find(col_name, str("Rock")), 0);
  post({{str("savemoh"), str("1")},
        {str("moh"), str("999")},
        {str("name"), str("Pop")},
        {str("type"), str("wavein")}});
  int pop = mohs.find(col_name, str("Pop"));
  EXPECT_NE(pop, 999);
  EXPECT_EQ(mohs.get(pop, col_string), str("wavein"));
  post({{str("deletemoh"), str("1")}, {str("moh"), str(row, 1)}});
  EXPECT_FALSE(mohs.row_exists(row));
  EXPECT_EQ(s.variables[str("moh_id")], str());
  // The midnight job through its entry, the reboot through its seam.
  static int midnights, reboots;
  midnights = reboots = 0;
  // Both calls are replaced before the posts, since "restart" would otherwise reach the real
  // reboot. They are put back before the checks.
  webadmin_process_entries saved = webadmin_process_calls;
  webadmin_process_calls.midnight_job = [] { ++midnights; };
  void (*saved_reboot)() = host_reboot;
  host_reboot = [] { ++reboots; };
  post({{str("midnight_event"), str("1")}});
  std::string page = post({{str("restart"), str("1")}});
  host_reboot = saved_reboot;
  webadmin_process_calls = saved;
  EXPECT_EQ(midnights, 1);
  EXPECT_EQ(reboots, 1);
  EXPECT_NE(page.find("PAGE"), std::string::npos);
  // "clearlog" empties the kept log.
  log_write(log_web, 1, str("before the clearing"), str::null);
  // Without this check, the zero after the clearing could also mean that the line was never
  // logged.
  ASSERT_EQ(count_log("before the clearing"), 1);
  post({{str("clearlog"), str("1")}});
  EXPECT_EQ(count_log("before the clearing"), 0);
}

}  // namespace
