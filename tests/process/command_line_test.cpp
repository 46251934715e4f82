#include "process/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

int parse(std::vector<const char*> args, command_line_options& o) {
  args.insert(args.begin(), "deravud");
  return parse_command_line(int(args.size()), args.data(), o);
}

TEST(CommandLine, OptionsAndErrors) {
  command_line_options o;
  EXPECT_EQ(parse({"--config", "my.xml", "--no-daemon", "--dir", "/var/pbx",
                   "--log", "9", "--http-port", "8080", "--https-port", "8443",
                   "--default", "d.tar"},
                  o),
            0);
  EXPECT_EQ(o.config_file, "my.xml");
  EXPECT_EQ(o.working_dir, "/var/pbx");
  EXPECT_EQ(o.log_level, "9");
  EXPECT_EQ(o.http_port, "8080");
  EXPECT_EQ(o.https_port, "8443");
  EXPECT_EQ(o.default_file, "d.tar");
  EXPECT_TRUE(o.no_daemon);
  EXPECT_FALSE(o.version);

  struct {
    std::vector<const char*> args;
    int bad;
  } cases[] = {
      {{}, 0},
      {{"--version"}, 0},
      {{"--bogus"}, 1},
      {{"--no-daemon", "-x"}, 2},
      {{"--config"}, 1},  // value missing
      {{"--ipv6", "false", "extra"}, 3},
  };
  for (const auto& c : cases) {
    command_line_options options;
    EXPECT_EQ(parse(c.args, options), c.bad);
  }
  for (const char* help : {"--help", "-h"}) {
    command_line_options options;
    EXPECT_EQ(parse({"--no-daemon", help}, options), 0) << help;
    EXPECT_TRUE(options.help) << help;
  }
}

}  // namespace
