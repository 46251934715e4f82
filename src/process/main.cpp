// Entry point. The start-up runs as far as it is built: system log, working
// directory, configuration and the first log lines; the worker threads and
// the main loop are not built yet, so the program then writes its log and
// exits.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "config/settings.h"
#include "config/settings_file.h"
#include "foundation/clock.h"
#include "foundation/host_network.h"
#include "foundation/log.h"
#include "foundation/log_writer.h"
#include "foundation/system_log.h"
#include "foundation/timezone.h"
#include "foundation/version.h"
#include "process/command_line.h"
#include "process/configuration.h"
#include "process/hooks.h"
#include "web/dictionary.h"
#include "web/embedded_files.h"

namespace {

// Seeds the C library generator (the non-secret random values) from 4 bytes
// of /dev/urandom.
void seed_random() {
  unsigned seed = unsigned(time(nullptr)) ^ unsigned(getpid());
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    unsigned bytes = 0;
    if (read(fd, &bytes, sizeof bytes) == ssize_t(sizeof bytes)) seed = bytes;
    close(fd);
  }
  srand(seed);
}

// Whether a UDP socket on "::" can be opened.
bool ipv6_usable() {
  int s = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  sockaddr_in6 any{};
  any.sin6_family = AF_INET6;
  any.sin6_addr = in6addr_any;
  bool ok = bind(s, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0;
  close(s);
  return ok;
}

}  // namespace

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
  seed_random();
  if (!options.config_file.empty()) settings_file_name = options.config_file;
  if (!options.default_file.empty())
    default_config_file_name = options.default_file;
  if (!options.working_dir.empty() && chdir(options.working_dir.c_str()) != 0) {
    std::fprintf(stderr, "Cannot change to directory %s\n",
                 options.working_dir.c_str());
    return 1;
  }
  if (!options.http_dir.empty()) set_web_directory(options.http_dir);
  process_foreground = options.no_daemon;
  rtimestamp::init();
  if (!options.ipv4.empty()) system_ipv4 = options.ipv4 == "true";
  if (!options.ipv6.empty()) system_ipv6 = options.ipv6 == "true";
  if (system_ipv6 && !ipv6_usable()) system_ipv6 = false;
  log_up = true;
  set_hooks();
  load_configuration();
  if (!options.log_level.empty()) set_log_level(options.log_level.to_int());
  if (!options.http_port.empty()) set_setting_raw(56, options.http_port);
  if (!options.https_port.empty()) set_setting_raw(57, options.https_port);
  if (log_enabled(0, 1)) {
    log_write(0, 1, str::format("Starting up version %S", version_number()),
              str::null);
  }
  embedded_files_register_all();
  read_network_config(get_setting(65));
  timezones_load(web_file(str("timezones.xml")));
  load_dictionary();
  rtimestamp::log_precision();
  if (log_enabled(0, 0)) {
    log_write(
        0, 0,
        str("The worker threads and the main loop are not built yet: exiting"),
        str::null);
  }
  int keep = get_setting(3).to_int();
  log_mutex.lock();
  log_writer_drain(keep);
  log_mutex.unlock();
  log_close();
  return 0;
}
