// The prompt set of a fresh installation against the code: every prompt
// name that the phrase builders can produce over their whole input ranges,
// every "$a/", "$t/" and "$m/" file named in the sources, and the indexed
// optional prompts must have a line in scripts/prompts/en.txt or
// scripts/prompts/signals.txt. A missing name fails with that name.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "callcontrol/phrases.h"
#include "config/setting_numbers.h"
#include "config/settings.h"

namespace {

std::string source_dir() { return DERAVUD_SOURCE_DIR; }

// Paths of the working folder the lists make ("audio_en/x.wav", "moh.wav").
std::set<std::string> listed_files() {
  std::set<std::string> files;
  std::ifstream en(source_dir() + "/scripts/prompts/en.txt");
  std::string line;
  while (std::getline(en, line)) {
    if (line.empty() || line[0] == '#') continue;
    files.insert("audio_en/" + line.substr(0, line.find('\t')) + ".wav");
  }
  std::ifstream signals(source_dir() + "/scripts/prompts/signals.txt");
  while (std::getline(signals, line)) {
    if (line.empty() || line[0] == '#') continue;
    files.insert(line.substr(0, line.find('\t')));
  }
  return files;
}

class PromptSetList : public ::testing::Test {
 protected:
  std::set<std::string> listed = listed_files();
  std::set<std::string> missing;

  // Checks every item of a prompt list; "$a" and "$t" name the English
  // folder, "$m" the music folder; silences and other languages are skipped.
  void check(const str& list) {
    std::istringstream items(std::string(list.data(), list.length()));
    std::string item;
    while (items >> item) check_name(item);
  }
  void check_name(const std::string& item) {
    if (item.rfind("space", 0) == 0) return;
    std::string path;
    if (item.rfind("$a/", 0) == 0 || item.rfind("$t/", 0) == 0)
      path = "audio_en/" + item.substr(3);
    else if (item.rfind("$m/", 0) == 0)
      path = "audio_moh/" + item.substr(3);
    else if (item.rfind("audio_", 0) == 0 && item.rfind("audio_en/", 0) != 0)
      return;
    else
      path = item;
    if (!listed.count(path)) missing.insert(path);
  }
  void TearDown() override {
    std::string names;
    for (const std::string& m : missing) names += m + "\n";
    EXPECT_TRUE(missing.empty()) << "not in the prompt lists:\n" << names;
  }
};

TEST_F(PromptSetList, ListsAreNotEmpty) {
  EXPECT_GT(listed.size(), 250u);
  EXPECT_TRUE(listed.count("audio_en/ringback.wav"));
  EXPECT_TRUE(listed.count("moh.wav"));
}

TEST_F(PromptSetList, NumbersDecimalsTimesAndDates) {
  settings_assign_defaults();
  for (const char* language : {"en", "de"}) {
    set_setting_raw(setting_language_audio, str(language));
    for (int n = -1000; n <= 1000000; ++n) check(say_number(n));
    check(say_number(INT_MIN));
    for (const char* d :
         {"0.5", "3.05", "12.000", "-2.75", "7.", "1.001", "999999.999999"})
      check(say_decimal(str(d)));
    for (int h = 0; h < 24; ++h)
      for (int m = 0; m < 60; ++m) {
        str t = str::format("%d:%02d", h, m);
        check(say_time(t, str(language)));
      }
  }
  settings_assign_defaults();
  // Every day of a leap year, seen from the next year, from the same day and
  // from the day after.
  const uint64_t day_ms = 86400000;
  const uint64_t start_2024 = 1704067200000;  // 2024-01-01 00:00 UTC
  for (uint64_t d = 0; d < 366; ++d) {
    time_ms stamp(start_2024 + d * day_ms + 9 * 3600000 + 7 * 60000);
    check(
        say_date_time(stamp, time_ms(stamp.value + 400 * day_ms), "en", str()));
    check(say_date_time(stamp, stamp, "en", str()));
    check(say_date_time(stamp, time_ms(stamp.value + day_ms), "en", str()));
    check(say_date_time(stamp, time_ms(stamp.value + 3 * day_ms), "en", str()));
  }
}

TEST_F(PromptSetList, DigitsAndKeys) {
  for (int c = 1; c < 256; ++c) {
    char text[2] = {char(c), 0};
    check(spell_digits(str(text)));
    check(say_phone_number(str(text)));
  }
  for (const char* key :
       {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "#"})
    check(say_press_key(str(key)));
  for (int d = 0; d <= 9; ++d) check(press_digit_prompt(d));
}

TEST_F(PromptSetList, FilesNamedInTheSources) {
  std::regex literal("\"(\\$[atm]/[a-z0-9_]+\\.wav)\"");
  std::regex bare_moh("\"(moh\\.wav)\"");
  int found = 0;
  for (const auto& e :
       std::filesystem::recursive_directory_iterator(source_dir() + "/src")) {
    std::string ext = e.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    std::ifstream f(e.path());
    std::stringstream s;
    s << f.rdbuf();
    std::string text = s.str();
    for (std::sregex_iterator it(text.begin(), text.end(), literal), end;
         it != end; ++it, ++found)
      check_name((*it)[1]);
    for (std::sregex_iterator it(text.begin(), text.end(), bare_moh), end;
         it != end; ++it)
      check_name((*it)[1]);
  }
  EXPECT_GT(found, 50);
}

TEST_F(PromptSetList, IndexedOptionalPrompts) {
  std::ifstream f(source_dir() + "/src/config/prompts.cpp");
  std::string line;
  std::regex entry("^\\s+\"([a-z0-9_]+)\",?$");
  int n = 0;
  while (std::getline(f, line)) {
    std::smatch m;
    if (!std::regex_match(line, m, entry)) continue;
    check_name("$a/" + m[1].str() + ".wav");
    ++n;
  }
  EXPECT_EQ(n, 47);
}

}  // namespace
