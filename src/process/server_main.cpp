// The server's start-up in its fixed order, then the main loop.
#include "process/server_main.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "callcontrol/dial_plan.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "features/wakeup.h"
#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/host_network.h"
#include "foundation/log.h"
#include "foundation/process_facts.h"
#include "foundation/system_log.h"
#include "foundation/timezone.h"
#include "foundation/version.h"
#include "media/codecs/aes.h"
#include "media/media_threads.h"
#include "process/command_line.h"
#include "process/configuration.h"
#include "process/daemon.h"
#include "process/hooks.h"
#include "process/listening_ports.h"
#include "process/main_loop.h"
#include "process/object_counters.h"
#include "process/stop.h"
#include "process/threads.h"
#include "provisioning/plug_and_play.h"
#include "provisioning/ringtones.h"
#include "tls/root_certificates.h"
#include "transport/sip_network.h"
#include "voicemail/system_email.h"
#include "web/dialplan_select.h"
#include "web/dictionary.h"
#include "web/embedded_files.h"
#include "webadmin/startup.h"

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

int server_main(int argc, char** argv) {
  command_line_options options;
  int bad = parse_command_line(argc, argv, options);
  if (bad) {
    std::printf("Error parsing %s\n%s", argv[bad], command_line_usage());
    return 1;
  }
  if (options.help) {
    std::printf("%s", command_line_usage());
    return 0;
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
  // The pid file is named relative to the directory the program started in.
  str pid_file = absolute_path(options.pid_file);
  if (!options.working_dir.empty() && chdir(options.working_dir.c_str()) != 0) {
    std::fprintf(stderr, "Cannot change to directory %s (errno=%d, %s)\n",
                 options.working_dir.c_str(), errno, std::strerror(errno));
    return 1;
  }
  if (!options.http_dir.empty()) set_web_directory(options.http_dir);
  process_foreground = options.no_daemon;
  check_ports = !options.no_check_ports;
  flash_operation = options.flash;
  if (options.no_daemon) {
    if (!pid_file.empty() && !write_pid_file(pid_file, getpid())) {
      std::fprintf(stderr, "Cannot write the pid file %s\n", pid_file.c_str());
      return 1;
    }
  } else {
    become_daemon(pid_file);
  }
  rtimestamp::init();
  if (!options.ipv4.empty()) system_ipv4 = options.ipv4 == "true";
  if (!options.ipv6.empty()) system_ipv6 = options.ipv6 == "true";
  if (system_ipv6 && !ipv6_usable()) system_ipv6 = false;
  ignore_signals();
  raise_open_file_limit();
  log_up = true;
  if (!system_ipv4 && !system_ipv6)
    fatal_start_error(str("Neither IPv4 nor IPv6 is in use: exiting"));
  load_root_certificates();
  // The built-in files come first: the default restore of the configuration
  // load may read the default file from them.
  embedded_files_register_all();
  set_hooks();
  load_configuration();
  if (!options.log_level.empty()) set_log_level(options.log_level.to_int());
  // Rewrites cut off by a crash left their temporaries beside the settings
  // file and in the table folders; no rewrite runs now (one thread), and
  // the loading above reads no such name.
  remove_rewrite_temporaries(str("."), true);
  if (!options.http_port.empty())
    set_setting_raw(setting_ip_http_port, options.http_port);
  if (!options.https_port.empty())
    set_setting_raw(setting_ip_https_port, options.https_port);
  if (log_enabled(log_general, 1)) {
    log_write(log_general, 1,
              str::format("Starting up version %S", version_number()),
              str::null);
  }
  read_network_config(get_setting(setting_ip_routing_list));
  // The codec registry was set up by load_configuration, with the codec
  // preference that a restart reloads too.
  load_pnp_entries(web_file(get_setting(setting_pnp_description)));
  load_ringtones(web_file(get_setting(setting_ring_description)));
  timezones_load(web_file(str("timezones.xml")));
  load_dialplans();
  check_dial_plan_entries();
  wakeup_load();
  aes_init_tables();
  load_dictionary();
  start_time = rtimestamp::now();
  start_wall_time = time_ms_now();
  multicast_ports_open();
  register_object_counters();
  log_clock_precision();
  // The SIP ports open here, on the main thread, so that a busy one ends the
  // start with exit code 1 before any thread runs.
  sip_transport_connect();
  if (!open_sip_listening_ports() && check_ports)
    fatal_start_error(str("A listening port cannot be opened: exiting"));
  if (!stop_signals_install())
    fatal_start_error(str("Cannot open the pipe of the stop signals: exiting"));
  start_threads();
  start_trunks();
  set_processor_affinity(get_setting(setting_affinity_mask));
  if (!get_setting(setting_reboot).empty())
    set_setting(setting_reboot, str(), true);
  send_system_email(setting_email_restart_system, str("Start"),
                    str("System start"));
  main_loop();
}
