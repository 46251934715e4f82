#include "config/setting_numbers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "config/settings.h"

namespace {

// Every named number is the number of the setting with that key: read from
// the header itself, so a new or mistyped line is caught too.
TEST(SettingNumbers, EachNameIsTheNumberOfItsKey) {
  std::ifstream in(std::string(DERAVUD_SOURCE_DIR) +
                   "/src/config/setting_numbers.h");
  std::stringstream text;
  text << in.rdbuf();
  std::string header = text.str();
  std::regex line("constexpr int setting_([a-z0-9_]+) = ([0-9]+);");
  int names = 0;
  for (std::sregex_iterator it(header.begin(), header.end(), line), end;
       it != end; ++it, ++names) {
    std::string key = (*it)[1];
    int number = std::stoi((*it)[2]);
    EXPECT_EQ(setting_key(number), str(key.c_str())) << key;
  }
  // Every setting with a key has its name.
  int keyed = 0;
  for (int n = 0; n < setting_count; ++n) keyed += !setting_key(n).empty();
  EXPECT_EQ(names, keyed);
}

}  // namespace
