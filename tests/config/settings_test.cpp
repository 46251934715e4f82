#include "config/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <string>
#include <thread>

#include "../support/temp_dir.h"
#include "config/branding.h"
#include "config/settings_file.h"
#include "foundation/files.h"
#include "foundation/log.h"

namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp.path.empty());
    dir = tmp.path;
    saved_name = settings_file_name;
    settings_file_name = str((dir + "/pbx.xml").c_str());
    for (int i = 0; i < setting_count; ++i) setting_values[i] = str::null;
    settings_assign_defaults();
    log_reset_state();
    log_up = true;
    set_log_level(9);
    for (int c = 0; c < log_category_count; ++c) set_log_category(c, true);
  }
  void TearDown() override {
    settings_file_name = saved_name;
    log_reset_state();
  }
  str file_text() { return read_file(settings_file_name, true); }
  bool file_holds(const char* text) { return file_text().find(str(text)) >= 0; }

  temp_dir tmp;
  std::string dir;
  str saved_name;
};

TEST_F(SettingsTest, KeyLookupIgnoresCaseAndFindsFirstKeyless) {
  struct {
    const char* key;
    int number;
  } cases[] = {
      {"log_level", 0},
      {"LOG_LEVEL", 0},
      {"Max_Tcp_Length", 199},
      {"no_such_key", 200},
      {"", 22},
      {"ip_manual_ip2", 76},
      {"codec_preference", 114},
      {"log_event_sql", 24},
      {"log_level ", 200},
  };
  for (const auto& c : cases)
    EXPECT_EQ(setting_index(str(c.key)), c.number) << c.key;
  EXPECT_TRUE(setting_key(-1).empty());
  EXPECT_TRUE(setting_key(200).empty());
  EXPECT_TRUE(setting_key(22).empty());
  EXPECT_TRUE(setting_key(34).empty());
  EXPECT_TRUE(setting_key(45).empty());
  EXPECT_EQ(setting_key(114), "codec_preference");
  EXPECT_EQ(setting_keys[199], "max_tcp_length");
}

TEST_F(SettingsTest, ListedNumbersLeaveOutTheThreeUnusedOnes) {
  int listed = 0;
  for (int i = 0; i < setting_count; ++i) listed += setting_listed(i) ? 1 : 0;
  EXPECT_EQ(listed, 197);
  EXPECT_FALSE(setting_listed(34));
  EXPECT_FALSE(setting_listed(47));
  EXPECT_FALSE(setting_listed(176));
  EXPECT_TRUE(setting_listed(22));
  EXPECT_TRUE(setting_listed(45));
  EXPECT_FALSE(setting_listed(-1));
  EXPECT_FALSE(setting_listed(200));
}

TEST_F(SettingsTest, DefaultsAndTheSettingsWithoutDefault) {
  EXPECT_EQ(get_setting(0), "5");
  EXPECT_EQ(get_setting(2), "100");
  EXPECT_EQ(get_setting(45), "true");
  EXPECT_EQ(get_setting(62), "vortal");
  EXPECT_EQ(get_setting(81), "admin");
  EXPECT_TRUE(get_setting(82).empty());
  EXPECT_EQ(get_setting(148), "$c/$m/$d.csv");
  EXPECT_EQ(get_setting(199), "16777216");
  EXPECT_EQ(setting_values[114], "0 8 9 18 2 3");
  for (int n = 169; n <= 174; ++n) {
    EXPECT_FALSE(get_setting(n).empty()) << n;
    EXPECT_EQ(get_setting(n), branding_text(n)) << n;
  }
  EXPECT_TRUE(branding_text(168).empty());
  EXPECT_TRUE(branding_text(175).empty());

  // 22, 75 and 76 have no default: a reload keeps what they hold.
  set_setting_raw(22, str("false"));
  set_setting_raw(75, str("10.0.0.1"));
  set_setting_raw(76, str("10.0.0.2"));
  set_setting_raw(0, str("9"));
  settings_assign_defaults();
  EXPECT_EQ(get_setting(22), "false");
  EXPECT_EQ(get_setting(75), "10.0.0.1");
  EXPECT_EQ(get_setting(76), "10.0.0.2");
  EXPECT_EQ(get_setting(0), "5");
}

TEST_F(SettingsTest, NumbersOutsideTheRange) {
  EXPECT_TRUE(get_setting(-1).empty());
  EXPECT_TRUE(get_setting(200).empty());
  set_setting(200, str("x"), true);
  set_setting(-1, str("x"), true);
  set_setting_raw(200, str("x"));
  EXPECT_FALSE(file_exists(settings_file_name));
}

TEST_F(SettingsTest, CodecListNormalForm) {
  struct {
    const char* stored;
    const char* normal;
  } cases[] = {
      {"ULAW g729 4 101 9 alaw", "0 18 9 8"},
      {"gsm gsm", "3 3"},
      {"", ""},
      {"   8    0  ", "8 0"},
      {"G726 g722 GSM pcmu g729a", "2 9 3"},
      {"101 97 x", ""},
      {"18\r\n0", "18"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalise_codec_list(str(c.stored)), c.normal) << c.stored;
    set_setting_raw(114, str(c.stored));
    EXPECT_EQ(get_setting(114), c.normal) << c.stored;
    // The stored text stays as written.
    EXPECT_EQ(setting_values[114], c.stored);
  }
}

TEST_F(SettingsTest, ChangedValuesSwitchTheLog) {
  struct {
    int number;
    const char* value;
    int category;
    bool on;
  } cases[] = {
      {11, "false", 0, false},  {11, "no", 0, true},
      {12, "false", 1, false},  {15, "false", 4, false},
      {16, "false", 5, false},  {16, "false", 11, false},
      {17, "false", 6, false},  {21, "false", 10, false},
      {22, "false", 11, false}, {22, "false", 5, true},
      {23, "false", 12, false}, {24, "false", 13, false},
      {24, "FALSE", 13, true},  {13, "", 2, true},
  };
  for (const auto& c : cases) {
    settings_assign_defaults();
    set_setting_raw(22, str::null);
    for (int k = 0; k < log_category_count; ++k) set_log_category(k, true);
    set_setting(c.number, str(c.value), false);
    EXPECT_EQ(log_categories[c.category].load(), c.on)
        << "setting " << c.number << "=" << c.value << " category "
        << c.category;
  }
  set_setting(0, str("7"), false);
  EXPECT_EQ(log_level(), 7);
  set_setting(2, str("3"), false);
  EXPECT_EQ(log_length, 3);
  set_setting(1, str("log/pbx-$.txt"), false);
  EXPECT_EQ(log_filename_pattern, "log/pbx-$.txt");
  EXPECT_FALSE(file_exists(settings_file_name));
}

TEST_F(SettingsTest, SameValueRunsNoSideEffectButStillSaves) {
  set_setting(0, str("7"), false);
  ASSERT_EQ(log_level(), 7);
  set_log_level(2);
  set_setting(0, str("7"), true);
  EXPECT_EQ(log_level(), 2);
  EXPECT_TRUE(file_holds("<log_level>7</log_level>"));

  set_log_category(log_general, true);
  set_setting(11, str("true"), false);  // the default: unchanged
  set_log_category(log_general, false);
  set_setting(11, str("true"), false);
  EXPECT_FALSE(log_categories[0].load());
}

TEST_F(SettingsTest, RawStoreHasNoSideEffectAndIsSavedLater) {
  set_setting_raw(56, str("8080"));
  set_setting_raw(0, str("8"));
  EXPECT_EQ(get_setting(56), "8080");
  EXPECT_EQ(log_level(), 9);
  EXPECT_FALSE(file_exists(settings_file_name));
  set_setting(96, str("1024"), true);
  EXPECT_TRUE(file_holds("<ip_http_port>8080</ip_http_port>"));
  EXPECT_TRUE(file_holds("<web_width>1024</web_width>"));
}

TEST_F(SettingsTest, MapHasOneEntryPerKeyAndTheKeylessShareOne) {
  set_setting_raw(22, str("false"));
  set_setting_raw(45, str("x45"));
  std::map<str, str> map;
  settings_to_map(map);
  EXPECT_EQ(map.size(), 196u);
  EXPECT_EQ(map[str("")], "x45");
  EXPECT_EQ(map[str("log_level")], "5");
  EXPECT_EQ(map[str("codec_preference")], "0 8 9 18 2 3");
}

// A change hook runs once per changed value, after settings_mutex is
// released (it may read settings), and never for an unchanged value.
std::vector<std::string> hook_values;
void recording_hook(const str& value) {
  hook_values.push_back(std::string(value.data(), value.length()) + "/" +
                        std::string(get_setting(52).c_str()));
}

TEST_F(SettingsTest, ChangeHookRunsForChangedValuesOutsideTheLock) {
  hook_values.clear();
  set_setting_change_hook(52, recording_hook);
  set_setting(52, str("one"), false);
  set_setting(52, str("one"), false);
  set_setting_raw(52, str("raw"));
  set_setting(52, str("two"), false);
  set_setting(53, str("20"), false);
  set_setting_change_hook(52, nullptr);
  set_setting(52, str("three"), false);
  EXPECT_EQ(hook_values, (std::vector<std::string>{"one/one", "two/two"}));
}

}  // namespace
