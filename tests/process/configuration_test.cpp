#include "process/configuration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <string>

#include "../support/work_dir.h"
#include "bus/system_messages.h"
#include "config/schema.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "config/table.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "process/threads.h"
#include "tls/der.h"
#include "tls/server_certificate.h"

namespace {

std::string text_of(const str& s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.length());
}
std::string file_text(const char* path) {
  return text_of(read_file(str(path), true));
}
void put(const char* path, const char* text) {
  ASSERT_TRUE(write_file(str(text), str(path)));
}

class ConfigurationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    put_test_server_pem();
    settings_file_name = str("pbx.xml");
    for (int i = 0; i < setting_count; ++i) setting_values[i] = str::null;
    log_reset_state();
    log_up = true;
    process_foreground = false;
  }
  void TearDown() override {
    log_reset_state();
    restart_hook = restart_in_process;
    restart_reset_core = send_reset;
    threads_running = false;
  }
  bool logged(const char* text) {
    bool found = false;
    log_mutex.lock();
    for (const log_entry& e : log_entries) found = found || e.text == text;
    log_mutex.unlock();
    return found;
  }
  bool logged_part(const std::string& part) {
    bool found = false;
    log_mutex.lock();
    for (const log_entry& e : log_entries)
      found = found || text_of(e.text).find(part) != std::string::npos;
    log_mutex.unlock();
    return found;
  }
  work_dir dir;
};

TEST_F(ConfigurationTest, FreshWorkingDirectoryGetsTheDefaultSettingsFile) {
  load_configuration();
  std::string t = file_text("pbx.xml");
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<pbx-config><log_level>5</log_level><log_filename/><log_length>100</"
      "log_length>";
  EXPECT_EQ(t.substr(0, head.size()), head);
  EXPECT_EQ(t.find('\n', head.size()), std::string::npos);
  EXPECT_EQ(t.substr(t.size() - 13), "</pbx-config>");
  EXPECT_EQ(command_output("xmllint --xpath 'count(/pbx-config/*)' pbx.xml"),
            "195");
  EXPECT_EQ(log_level(), 5);
  for (int c = 0; c < log_category_count; ++c)
    EXPECT_TRUE(log_categories[c].load()) << c;
  EXPECT_FALSE(log_stderr_copy);
}

TEST_F(ConfigurationTest, LogSettingsAndCertificateAreApplied) {
  put("pbx.xml",
      "<pbx-config><log_level>7</log_level><log_length>4</log_length>"
      "<log_filename>log/pbx-$.txt</log_filename><log_event_web>false</"
      "log_event_web>"
      "<log_event_sql>false</log_event_sql><log_event_sip>no</log_event_sip>"
      "<http_cert_file>-----BEGIN CERTIFICATE-----\nC\n-----END "
      "CERTIFICATE-----\n"
      "-----BEGIN RSA PRIVATE KEY-----\nK\n-----END RSA PRIVATE "
      "KEY-----</http_cert_file>"
      "</pbx-config>");
  process_foreground = true;
  load_configuration();
  EXPECT_EQ(log_level(), 7);
  EXPECT_EQ(log_length, 4);
  EXPECT_EQ(log_filename_pattern, "log/pbx-$.txt");
  EXPECT_FALSE(log_categories[5].load());
  EXPECT_TRUE(log_categories[11].load());  // from the keyless 22, empty
  EXPECT_FALSE(log_categories[13].load());
  EXPECT_TRUE(log_categories[1].load());
  EXPECT_TRUE(log_stderr_copy);
  // An unusable pair falls back to the installation's own.
  EXPECT_EQ(server_certificate_pem(),
            pem_block("CERTIFICATE",
                      pem_certificates(read_file(str("server.pem")))[0]));
  EXPECT_TRUE(logged("Error reading certificate file: Loading defaults"));
}

TEST_F(ConfigurationTest, LegacyValuesMoveIntoEveryDomainOnce) {
  put("domains/1.xml",
      "<?xml version=\"1.0\" "
      "encoding=\"utf-8\"?>\r\n<row><name>a.example</name></row>");
  put("domains/2.xml",
      "<?xml version=\"1.0\" "
      "encoding=\"utf-8\"?>\r\n<row><name>b.example</name></row>");
  put("pbx.xml",
      "<pbx-config><record_start>8</record_start><record_end>18</record_end>"
      "<mailbox_call>*97</mailbox_call><log_level>6</log_level></pbx-config>");
  load_configuration();
  for (int row : {1, 2}) {
    EXPECT_EQ(domains.get(row, str("record_start")), "8") << row;
    EXPECT_EQ(domains.get(row, str("record_end")), "18") << row;
    EXPECT_EQ(domains.get(row, str("mailbox_call")), "*97") << row;
  }
  EXPECT_NE(file_text("domains/2.xml").find("<record_start>8</record_start>"),
            std::string::npos);
  std::string settings = file_text("pbx.xml");
  EXPECT_EQ(settings.find("record_start"), std::string::npos);
  EXPECT_EQ(settings.find("mailbox_call"), std::string::npos);
  EXPECT_NE(settings.find("<log_level>6</log_level>"), std::string::npos);

  // A later reload (a restart after a restore) must not write the old values
  // over the domains again.
  domains.set(1, str("record_start"), str("9"), true, false);
  load_configuration();
  EXPECT_EQ(domains.get(1, str("record_start")), "9");
}

TEST_F(ConfigurationTest, RestartEndsCallsAndReloadsFromDisk) {
  load_configuration();
  calls.set(1, str("id"), str("call-1"), false, false);
  calls.set(2, str("id"), str("call-2"), false, false);
  put("pbx.xml",
      "<pbx-config><log_level>3</log_level><web_width>1200</web_width></"
      "pbx-config>");
  set_log_level(9);
  restart();
  EXPECT_EQ(calls.size(), 0);
  EXPECT_EQ(get_setting(96), "1200");
  EXPECT_EQ(log_level(), 3);
  EXPECT_TRUE(logged("Restart"));
}

int hook_calls = 0;
void counting_hook() { ++hook_calls; }

TEST_F(ConfigurationTest, RestartRunsThroughAReplaceableHook) {
  restart_hook = counting_hook;
  hook_calls = 0;
  restart();
  EXPECT_EQ(hook_calls, 1);
  EXPECT_FALSE(file_exists(str("pbx.xml")));
}

bool present(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

// A settings file that is there but cannot be used must survive the start-up
// (whose upgrade saves the settings): it is moved aside, the settings start
// from the defaults (or from what a cut-off file still held), and a missing
// or empty file is simply created.
TEST_F(ConfigurationTest, AnUnusableSettingsFileIsKeptBeforeTheFirstSave) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
  struct {
    std::string file;
    bool kept;
    const char* level;
  } cases[] = {
      {"not xml at all <log_level>3</log_level>", true, "5"},
      {std::string("\x00\xff\x10<pbx-config>", 15), true, "5"},
      {"<PBX-CONFIG><log_level>3</log_level></PBX-CONFIG>", true, "5"},
      {head + "<pbx><log_level>3</log_level></pbx>", true, "5"},
      {head + "<pbx-config><log_level>3</log_level><sys_name>pbx one</sys_na",
       true, "3"},
      {head + "<pbx-config><log_level>3</log_level><sys_name/>", true, "3"},
      {head + "<pbx-config><log_level>3</log_level></pbx-config>\r\n", false,
       "3"},
      {"<pbx-config/>", false, "5"},
      {"", false, "5"},
  };
  for (const auto& c : cases) {
    SetUp();
    ASSERT_EQ(system("rm -rf pbx.xml*"), 0);
    put("pbx.xml", "");
    ASSERT_TRUE(
        write_file(str(c.file.data(), int(c.file.size())), str("pbx.xml")));
    load_configuration();
    EXPECT_EQ(present("pbx.xml.bad"), c.kept) << c.file;
    if (c.kept) {
      EXPECT_EQ(file_text("pbx.xml.bad"), c.file);
      EXPECT_TRUE(logged_part("Settings file pbx.xml ")) << c.file;
      EXPECT_TRUE(logged_part(": kept as pbx.xml.bad")) << c.file;
    }
    EXPECT_EQ(get_setting(0), c.level) << c.file;
    EXPECT_EQ(command_output("xmllint --xpath 'count(/pbx-config/*)' pbx.xml"),
              "195")
        << c.file;
    EXPECT_NE(file_text("pbx.xml").find(std::string("<log_level>") + c.level +
                                        "</log_level>"),
              std::string::npos);
  }

  // A missing file: the first start writes the defaults and keeps nothing.
  ASSERT_EQ(system("rm -rf pbx.xml*"), 0);
  load_configuration();
  EXPECT_TRUE(present("pbx.xml"));
  EXPECT_FALSE(present("pbx.xml.bad"));
}

TEST_F(ConfigurationTest, EarlierKeptFilesAreNotOverwritten) {
  put("pbx.xml", "first broken file");
  load_configuration();
  put("pbx.xml", "<wrong/>");
  load_configuration();
  // A directory in the place of the file cannot be read either.
  ASSERT_EQ(
      system("rm -f pbx.xml && mkdir pbx.xml && echo note > pbx.xml/inside"),
      0);
  restart();
  EXPECT_EQ(file_text("pbx.xml.bad"), "first broken file");
  EXPECT_EQ(file_text("pbx.xml.bad.1"), "<wrong/>");
  EXPECT_EQ(file_text("pbx.xml.bad.2/inside"), "note\n");
  EXPECT_TRUE(logged_part("cannot be read: kept as pbx.xml.bad.2"));
  EXPECT_EQ(command_output("xmllint --xpath 'count(/pbx-config/*)' pbx.xml"),
            "195");
}

// When the file cannot be moved aside (here every backup name is taken), it
// is not rewritten at all until a load finds it usable.
TEST_F(ConfigurationTest, AnUnusableFileThatCannotBeMovedIsLeftAlone) {
  ASSERT_EQ(system("touch pbx.xml.bad && for i in $(seq 1 99); do touch "
                   "pbx.xml.bad.$i; done"),
            0);
  put("pbx.xml", "<broken");
  load_configuration();
  EXPECT_EQ(file_text("pbx.xml"), "<broken");
  EXPECT_TRUE(logged_part("it is not rewritten"));
  set_setting(96, str("1200"), true);
  EXPECT_FALSE(save_settings());
  EXPECT_EQ(file_text("pbx.xml"), "<broken");
  EXPECT_EQ(file_text("pbx.xml.bad.99"), "");

  put("pbx.xml", "<pbx-config><log_level>4</log_level></pbx-config>");
  load_settings();
  EXPECT_TRUE(save_settings());
  EXPECT_NE(file_text("pbx.xml").find("<log_level>4</log_level>"),
            std::string::npos);
}

}  // namespace

namespace {

int resets = 0;
str width_at_reset;
int calls_at_reset = -1;

void record_reset() {
  ++resets;
  width_at_reset = get_setting(96);
  calls_at_reset = calls.size();
}

}  // namespace

// The restart reopens the listening ports: none here, the test runs in the
// host's network.
#define NO_PORTS                                                             \
  "<ip_http_port>0</ip_http_port><ip_https_port>0</ip_https_port>"           \
  "<ip_sip_udp_port>0</ip_sip_udp_port><ip_sip_tcp_port>0</ip_sip_tcp_port>" \
  "<ip_sip_tls_port>0</ip_sip_tls_port>"

TEST_F(ConfigurationTest, RestartResetsTheCoreOnceBetweenCallsAndReload) {
  put("pbx.xml",
      "<pbx-config>" NO_PORTS "<web_width>900</web_width></pbx-config>");
  load_configuration();
  calls.set(1, str("id"), str("call-1"), false, false);
  calls.set(2, str("id"), str("call-2"), false, false);
  put("pbx.xml",
      "<pbx-config>" NO_PORTS "<web_width>1200</web_width></pbx-config>");
  restart_reset_core = record_reset;
  resets = 0;
  threads_running = true;
  restart();
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(calls_at_reset, 0);      // the calls were ended first
  EXPECT_EQ(width_at_reset, "900");  // the reload came after
  EXPECT_EQ(get_setting(96), "1200");
  EXPECT_TRUE(logged("Restart"));

  // During the start-up (no threads yet) there is no core to reset.
  resets = 0;
  threads_running = false;
  restart();
  EXPECT_EQ(resets, 0);
}

TEST_F(ConfigurationTest, FreshFolderGetsTheDomainLocalhostOnce) {
  load_configuration();
  ASSERT_EQ(domains.size(), 1);
  int row = *domains.rows(INT_MAX, 0, false).begin();
  EXPECT_EQ(domains.get(row, str("name")), "localhost");
  EXPECT_TRUE(logged("Creating default domain"));
  log_reset_state();
  log_up = true;
  load_configuration();
  EXPECT_EQ(domains.size(), 1);
  EXPECT_FALSE(logged("Creating default domain"));
}

TEST_F(ConfigurationTest, RegistrationsWithADateAreRemovedAtLoad) {
  put("registrations/1.xml",
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<row><contact>sip:a@h"
      "</contact><date>1700000000.0</date></row>");
  put("registrations/2.xml",
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<row><contact>sip:b@h"
      "</contact></row>");
  load_configuration();
  EXPECT_EQ(registrations.size(), 1);
  EXPECT_EQ(registrations.get(2, str("contact")), "sip:b@h");
  EXPECT_FALSE(file_exists(str("registrations/1.xml")));
}
