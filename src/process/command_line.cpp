#include "process/command_line.h"

#include <cstring>

namespace {

struct valued_option {
  const char* name;
  str command_line_options::*field;
};

const valued_option valued[] = {
    {"--http-port", &command_line_options::http_port},
    {"--https-port", &command_line_options::https_port},
    {"--http-dir", &command_line_options::http_dir},
    {"--log", &command_line_options::log_level},
    {"--config", &command_line_options::config_file},
    {"--pidfile", &command_line_options::pid_file},
    {"--default", &command_line_options::default_file},
    {"--dir", &command_line_options::working_dir},
    {"--ipv4", &command_line_options::ipv4},
    {"--ipv6", &command_line_options::ipv6},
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
        if (i + 1 >= argc) return i;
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
         "  --http-port <n>      HTTP port\n"
         "  --https-port <n>     HTTPS port\n"
         "  --http-dir <dir>     directory of web files\n"
         "  --log <n>            log level 0 to 9\n"
         "  --config <f>         settings file (default pbx.xml)\n"
         "  --pidfile <f>        file for the process id\n"
         "  --default <f>        default configuration (default default.tar)\n"
         "  --dir <dir>          working directory\n"
         "  --no-daemon          stay in the foreground and log to the error "
         "stream\n"
         "  --no-check-ports     do not check the ports at start-up\n"
         "  --flash              flash file system\n"
         "  --ipv4 <true|false>  use IPv4\n"
         "  --ipv6 <true|false>  use IPv6\n"
         "  --version            print the version and exit\n";
}
