#include "process/command_line.h"

#include <cstring>

namespace {

// Checks of an option's value.
bool any_value(const char* value) { return value[0] != 0; }

bool port_value(const char* value) {
  int n = 0;
  if (!value[0]) return false;
  for (const char* p = value; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    n = n * 10 + (*p - '0');
    if (n > 65535) return false;
  }
  return true;
}

bool level_value(const char* value) {
  return value[0] >= '0' && value[0] <= '9' && value[1] == 0;
}

bool boolean_value(const char* value) {
  return std::strcmp(value, "true") == 0 || std::strcmp(value, "false") == 0;
}

struct valued_option {
  const char* name;
  str command_line_options::*field;
  bool (*valid)(const char* value);
};

const valued_option valued[] = {
    {"--http-port", &command_line_options::http_port, port_value},
    {"--https-port", &command_line_options::https_port, port_value},
    {"--http-dir", &command_line_options::http_dir, any_value},
    {"--log", &command_line_options::log_level, level_value},
    {"--config", &command_line_options::config_file, any_value},
    {"--pidfile", &command_line_options::pid_file, any_value},
    {"--default", &command_line_options::default_file, any_value},
    {"--dir", &command_line_options::working_dir, any_value},
    {"--ipv4", &command_line_options::ipv4, boolean_value},
    {"--ipv6", &command_line_options::ipv6, boolean_value},
};

struct flag_option {
  const char* name;
  bool command_line_options::*field;
};

const flag_option flags[] = {
    {"--no-daemon", &command_line_options::no_daemon},
    {"--no-check-ports", &command_line_options::no_check_ports},
    {"--flash", &command_line_options::flash},
    {"--version", &command_line_options::version},
    {"--help", &command_line_options::help},
    {"-h", &command_line_options::help},
};

}  // namespace

int parse_command_line(int argc, const char* const* argv,
                       command_line_options& options) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    bool known = false;
    for (const flag_option& f : flags) {
      if (std::strcmp(arg, f.name) == 0) {
        options.*f.field = true;
        known = true;
      }
    }
    for (const valued_option& v : valued) {
      if (std::strcmp(arg, v.name) == 0) {
        if (i + 1 >= argc || !v.valid(argv[i + 1])) return i;
        options.*v.field = str(argv[++i]);
        known = true;
      }
    }
    if (!known) return i;
  }
  return 0;
}

const char* command_line_usage() {
  return "Usage: deravud [options]\n"
         "  --http-port <n>      HTTP port (0: none); remembered in the\n"
         "                       settings file with its next save\n"
         "  --https-port <n>     HTTPS port (0: none); remembered likewise\n"
         "  --http-dir <dir>     directory of web files\n"
         "  --log <n>            log level 0 to 9\n"
         "  --config <f>         settings file (default pbx.xml)\n"
         "  --pidfile <f>        write the process id to this file\n"
         "  --default <f>        default configuration (default default.tar)\n"
         "  --dir <dir>          working directory\n"
         "  --no-daemon          stay in the foreground and log to the error "
         "stream\n"
         "                       (with --pidfile the pid is written too)\n"
         "  --no-check-ports     keep running when a listening port cannot be "
         "opened\n"
         "  --flash              keep every loaded audio file in memory\n"
         "  --ipv4 <true|false>  use IPv4\n"
         "  --ipv6 <true|false>  use IPv6\n"
         "  --version            print the version and exit\n"
         "  --help, -h           print this text and exit\n";
}
