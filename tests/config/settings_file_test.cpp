#include "config/settings_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "../support/shell.h"
#include "../support/temp_dir.h"
#include "config/settings.h"
#include "foundation/files.h"
#include "foundation/log.h"

namespace {

std::string run(const std::string& cmd) { return shell_line(cmd); }

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp.path.empty());
    dir = tmp.path;
    saved_name = settings_file_name;
    file = dir + "/pbx.xml";
    settings_file_name = str(file.c_str());
    for (int i = 0; i < setting_count; ++i) setting_values[i] = str::null;
    legacy_record_start = legacy_record_end = legacy_mailbox_call = str::null;
    legacy_recording_times = false;
    log_reset_state();
  }
  void TearDown() override {
    settings_file_name = saved_name;
    legacy_record_start = legacy_record_end = legacy_mailbox_call = str::null;
    legacy_recording_times = false;
  }
  void write(const std::string& text) {
    ASSERT_TRUE(write_file(str(text.c_str()), settings_file_name));
  }
  std::string text() {
    str t = read_file(settings_file_name, true);
    return std::string(reinterpret_cast<const char*>(t.data()), t.length());
  }

  temp_dir tmp;
  std::string dir, file;
  str saved_name;
};

TEST_F(SettingsFileTest, DefaultsWrittenAsOneLineInNumberOrder) {
  load_settings();  // no file: the defaults
  EXPECT_EQ(get_setting(0), "5");
  ASSERT_TRUE(save_settings());
  std::string t = text();
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<pbx-config><log_level>5</log_level><log_filename/><log_length>100</"
      "log_length>"
      "<log_keep>3</log_keep>";
  EXPECT_EQ(t.substr(0, head.size()), head);
  std::string body = t.substr(t.find("\r\n") + 2);
  EXPECT_EQ(body.find('\n'), std::string::npos);
  EXPECT_EQ(body.find('\r'), std::string::npos);
  EXPECT_EQ(body.substr(body.size() - 13), "</pbx-config>");
  EXPECT_NE(t.find("<log_event_tftp>true</log_event_tftp><log_event_pstn>true</"
                   "log_event_pstn>"),
            std::string::npos);  // 22 is never written
  EXPECT_NE(t.find("<ip_manual_ip1/><ip_manual_ip2/>"), std::string::npos);
  EXPECT_NE(t.find("<ip_snmp_community>vortal</ip_snmp_community>"),
            std::string::npos);

  EXPECT_EQ(run("xmllint --noout '" + file + "' 2>&1"), "");
  EXPECT_EQ(run("xmllint --xpath 'count(/pbx-config/*)' '" + file + "'"),
            "195");
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsFileTest, SpecialCharactersRoundTrip) {
  load_settings();
  const char* value = "a<b&c'd\"e>f &amp; g";
  set_setting_raw(52, str(value));
  set_setting_raw(83, str::null);
  ASSERT_TRUE(save_settings());
  EXPECT_NE(
      text().find(
          "<sys_name>a&lt;b&amp;c&apos;d&quot;e&gt;f &amp;amp; g</sys_name>"),
      std::string::npos);
  EXPECT_EQ(
      run("xmllint --xpath 'string(/pbx-config/sys_name)' '" + file + "'"),
      value);
  set_setting_raw(52, str::null);
  load_settings();
  EXPECT_EQ(get_setting(52), value);
  EXPECT_TRUE(get_setting(83).empty());
}

TEST_F(SettingsFileTest, ReadingTheFile) {
  struct {
    const char* file;
    int number;
    const char* value;
  } cases[] = {
      {"<pbx-config><LOG_LEVEL>3</LOG_LEVEL></pbx-config>", 0, "3"},
      {"<?xml version=\"1.0\"?>\r\n<!-- c "
       "--><pbx-config><log_level>3</log_level></pbx-config>",
       0, "3"},
      {"<PBX-CONFIG><log_level>3</log_level></PBX-CONFIG>", 0, "5"},
      {"<pbx><log_level>3</log_level></pbx>", 0, "5"},
      {"<pbx-config><log_level>3</log_level><log_level>4</log_level></"
       "pbx-config>",
       0, "4"},
      {"<pbx-config><no_such>1</no_such><log_keep>7</log_keep></pbx-config>", 3,
       "7"},
      {"<pbx-config><log_filename>a&amp;b</log_filename></pbx-config>", 1,
       "a&b"},
      {"<pbx-config><pw_pass/></pbx-config>", 82, ""},
      {"<pbx-config><pw_user></pw_user></pbx-config>", 81, ""},
      {"", 0, "5"},
      {"not xml at all", 0, "5"},
  };
  for (const auto& c : cases) {
    write(c.file);
    load_settings();
    EXPECT_EQ(get_setting(c.number), c.value) << c.file;
  }
  remove(file.c_str());
  load_settings();
  EXPECT_EQ(get_setting(0), "5");
}

int codec_hook_calls = 0;
void count_codec_hook(const str&) { codec_hook_calls++; }

// Loading stores the values only: the log, the change hooks (the codec
// preference) and the file itself stay as they were until the start-up
// pushes the settings.
TEST_F(SettingsFileTest, LoadingRunsNoSideEffectAndSavesNothing) {
  const std::string file_text =
      "<pbx-config><log_level>9</log_level><log_length>2</log_length>"
      "<log_filename>other.log</log_filename><log_event_general>false</"
      "log_event_general>"
      "<log_event_web>false</log_event_web><codec_preference>8</"
      "codec_preference></pbx-config>";
  write(file_text);
  log_up = true;
  set_log_level(4);
  codec_hook_calls = 0;
  set_setting_change_hook(114, count_codec_hook);
  load_settings();
  set_setting_change_hook(114, nullptr);
  EXPECT_EQ(get_setting(0), "9");
  EXPECT_EQ(get_setting(114), "8");
  EXPECT_EQ(log_level(), 4);
  EXPECT_EQ(log_length, 100);
  EXPECT_TRUE(log_filename_pattern.empty());
  EXPECT_TRUE(log_categories[0].load());
  EXPECT_EQ(codec_hook_calls, 0);
  EXPECT_EQ(text(), file_text);
}

TEST_F(SettingsFileTest, KeylessAndUnassignedSettingsSurviveAReload) {
  set_setting_raw(22, str("false"));
  set_setting_raw(75, str("192.0.2.1"));
  write(
      "<pbx-config>\r\n  <log_level>3</log_level>\r\n  <!-- note -->\r\n  "
      "<code_version/>\r\n</pbx-config>");
  load_settings();
  EXPECT_EQ(get_setting(0), "3");
  EXPECT_TRUE(get_setting(51).empty());
  EXPECT_EQ(get_setting(22), "false");
  EXPECT_EQ(get_setting(75), "192.0.2.1");
}

TEST_F(SettingsFileTest, LegacyElements) {
  write("<pbx-config><mailbox_call>*97</mailbox_call></pbx-config>");
  load_settings();
  EXPECT_EQ(legacy_mailbox_call, "*97");
  EXPECT_FALSE(legacy_recording_times);

  write(
      "<pbx-config><record_start>8</record_start><record_end>18</record_end>"
      "<Record_Start>9</Record_Start></pbx-config>");
  load_settings();
  EXPECT_TRUE(legacy_recording_times);
  EXPECT_EQ(legacy_record_start, "8");  // the name must match exactly
  EXPECT_EQ(legacy_record_end, "18");
  ASSERT_TRUE(save_settings());
  EXPECT_EQ(text().find("record_start"), std::string::npos);
}

TEST_F(SettingsFileTest, AFailedWriteIsReportedAndKeepsTheOldFile) {
  load_settings();
  ASSERT_TRUE(save_settings());
  std::string before = text();
  std::string blocker = dir + "/blocker";
  ASSERT_TRUE(write_file(str("x"), str(blocker.c_str())));
  settings_file_name = str((blocker + "/pbx.xml").c_str());
  log_up = true;
  set_log_level(9);
  EXPECT_FALSE(save_settings());
  EXPECT_GT(log_entry_count(), 0);
  settings_file_name = str(file.c_str());
  EXPECT_EQ(text(), before);
}

// An in-process restart reloads the settings while threads of the core read
// them: every read sees either the old or the new text.
TEST_F(SettingsFileTest, ReloadWhileAnotherThreadReads) {
  write(
      "<pbx-config><log_level>7</log_level><sys_name>pbx "
      "one</sys_name></pbx-config>");
  load_settings();
  single_thread_mode = false;
  std::atomic<bool> stop{false};
  std::atomic<int> odd{0};
  std::thread reader([&] {
    while (!stop) {
      str level = get_setting(0);
      str name = get_setting(52);
      if (!(level == "7") && !(level == "5")) ++odd;
      if (!(name == "pbx one") && !name.empty()) ++odd;
    }
  });
  for (int i = 0; i < 200; ++i) load_settings();
  stop = true;
  reader.join();
  single_thread_mode = true;
  EXPECT_EQ(odd.load(), 0);
  EXPECT_EQ(get_setting(0), "7");
}

}  // namespace
