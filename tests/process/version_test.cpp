#include "foundation/version.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

TEST(version, number_text) { EXPECT_STREQ(version_number(), "3.5.0.3301"); }

TEST(version, command_line_prints_version) {
  std::string cmd = std::string(DERAVUD_BINARY_DIR) + "/deravud --version";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[128] = {0};
  size_t n = fread(buf, 1, sizeof buf - 1, p);
  int rc = pclose(p);
  EXPECT_EQ(std::string(buf, n), "Version: 3.5.0.3301\n");
  EXPECT_EQ(rc, 0);
}
