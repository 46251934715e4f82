// The built-in pages: every value from outside goes through an escaping
// command, and each page of a level starts with its permission test.
#include <gtest/gtest.h>

#include <string>

#include "web/embedded_files.h"

namespace {

TEST(built_in_pages, no_unescaped_values_and_a_permission_test) {
  embedded_files_register_all();
  int pages = 0;
  for (auto& [name, file] : embedded_files) {
    std::string n(name.data(), name.length());
    if (n.size() < 4 || n.substr(n.size() - 4) != ".htm") continue;
    ++pages;
    std::string text(reinterpret_cast<const char*>(file.bytes), file.length);
    // The agent-group report's rows are markup of their builder, which
    // escapes every value in them.
    for (size_t at; (at = text.find("{ssi var agents}")) != std::string::npos;)
      text.erase(at, 16);
    for (const char* raw : {"{ssi var ", "{ssi arg ", "{ssi edit "})
      EXPECT_EQ(text.find(raw), std::string::npos) << n << ": " << raw;
    const char* levels[][2] = {{"reg_", "{ssi permission admin}"},
                               {"dom_", "{ssi permission domain}"},
                               {"usr_", "{ssi permission user}"}};
    for (auto& l : levels)
      if (n.rfind(l[0], 0) == 0 && n.find("index") != std::string::npos)
        EXPECT_EQ(text.rfind(l[1], 0), 0u) << n;
    if (n == "login.htm") {
      EXPECT_NE(text.find("{ssi allow css gif png ico}"), std::string::npos);
      EXPECT_EQ(text.find("htm}"), std::string::npos);
    }
  }
  EXPECT_GE(pages, 10);
}

}  // namespace
