// Entry point. The start-up is built as far as the command line and the
// system log; the configuration load, the worker threads and the main loop
// are not built yet, so the program then exits.
#include <cstdio>

#include "foundation/system_log.h"
#include "process/command_line.h"
#include "process/version.h"

int main(int argc, char** argv) {
  command_line_options options;
  int bad = parse_command_line(argc, argv, options);
  if (bad) {
    std::printf("Error parsing %s\n%s", argv[bad], command_line_usage());
    return 1;
  }
  if (options.version) {
    std::printf("Version: %s\n", version_number());
    return 0;
  }
  syslog_open();
  syslog_write(str("Starting up"));
  std::printf("Version: %s\n", version_number());
  std::printf("The server start-up is not built yet.\n");
  return 0;
}
