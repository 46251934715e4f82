// The command line of the server.
#pragma once

#include "foundation/str.h"

struct command_line_options {
  str http_port;     // --http-port <n>, empty when not given
  str https_port;    // --https-port <n>
  str http_dir;      // --http-dir <dir>
  str log_level;     // --log <n>
  str config_file;   // --config <f>
  str pid_file;      // --pidfile <f>
  str default_file;  // --default <f>
  str working_dir;   // --dir <dir>
  str ipv4;          // --ipv4 <true|false>
  str ipv6;          // --ipv6 <true|false>
  bool no_daemon = false;
  bool no_check_ports = false;
  bool flash = false;
  bool version = false;
  bool help = false;  // --help or -h
};

// Reads the options of argv[1..argc-1] into options. Returns the index of
// the first argument that is no option or lacks its value, or whose value is
// unusable, or 0 when all were read. Values: ports a decimal number 0 to
// 65535, --log one digit 0 to 9, --ipv4 and --ipv6 "true" or "false", the
// others any non-empty text.
int parse_command_line(int argc, const char* const* argv,
                       command_line_options& options);

// The usage text printed after "Error parsing %s", and alone for --help.
const char* command_line_usage();
