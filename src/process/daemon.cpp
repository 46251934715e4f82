#include "process/daemon.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/log_writer.h"
#include "foundation/text_util.h"

namespace {

// The open-file limit the start-up asks for at least.
constexpr rlim_t wanted_open_files = 65536;

int hex_digit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

str absolute_path(const str& path) {
  if (path.empty() || path[0] == '/') return path;
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) return path;
  return str(buf) + str("/") + path;
}

bool write_pid_file(const str& path, pid_t pid) {
  return write_file(str::format("%d\n", int(pid)), path);
}

void become_daemon(const str& pid_file) {
  fflush(nullptr);
  pid_t child = fork();
  if (child < 0) {
    std::fprintf(stderr, "Cannot fork into the background\n");
    _exit(1);
  }
  if (child > 0) {
    int code = 0;
    if (!pid_file.empty() && !write_pid_file(pid_file, child)) {
      str copy = pid_file;
      std::fprintf(stderr, "Cannot write the pid file %s\n", copy.c_str());
      code = 1;
    }
    _exit(code);
  }
  setsid();
  int null_fd = open("/dev/null", O_RDWR);
  if (null_fd >= 0) {
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    if (null_fd > 2) close(null_fd);
  }
}

void ignore_signals() {
  signal(SIGHUP, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

long raise_open_file_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max < wanted_open_files) {
    rlimit raised{wanted_open_files, wanted_open_files};
    if (limit.rlim_max == RLIM_INFINITY) raised.rlim_max = RLIM_INFINITY;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) return long(raised.rlim_cur);
  }
  if (limit.rlim_max != RLIM_INFINITY) {
    rlimit raised{limit.rlim_max, limit.rlim_max};
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) return long(raised.rlim_cur);
  }
  return long(limit.rlim_cur);
}

bool parse_affinity_mask(const str& text, cpu_set_t& set) {
  str t = trim(text, str::lws);
  if (t.length() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
    t = t.substr(2);
  CPU_ZERO(&set);
  if (t.empty()) return false;
  int n = t.length();
  for (int i = 0; i < n; ++i) {
    int d = hex_digit(t[n - 1 - i]);
    if (d < 0) return false;
    for (int bit = 0; bit < 4; ++bit) {
      int cpu = i * 4 + bit;
      if ((d >> bit) & 1 && cpu < CPU_SETSIZE) CPU_SET(cpu, &set);
    }
  }
  return CPU_COUNT(&set) > 0;
}

bool set_processor_affinity(const str& mask) {
  if (trim(mask, str::lws).empty()) return false;
  cpu_set_t set;
  bool ok = parse_affinity_mask(mask, set);
  if (ok) {
    // Every thread: sched_setaffinity binds only the one it names.
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) {
      ok = sched_setaffinity(0, sizeof set, &set) == 0;
    } else {
      while (dirent* e = readdir(tasks)) {
        if (e->d_name[0] == '.') continue;
        if (sched_setaffinity(pid_t(std::atoi(e->d_name)), sizeof set, &set))
          ok = false;
      }
      closedir(tasks);
    }
  }
  if (!ok && log_enabled(log_general, 1)) {
    int err = errno;
    str why = errno_message(err);
    log_write(log_general, 1,
              str::format("Could not set processor affinity %s (errno=%d, %s)",
                          &mask, err, &why),
              str::null);
  }
  return ok;
}

void process_exit(int code) {
  int keep = get_setting(setting_log_keep).to_int();
  log_mutex.lock();
  log_writer_drain(keep);
  log_mutex.unlock();
  _exit(code);
}

void fatal_start_error(const str& text) {
  if (log_up) log_write(log_general, 0, text, str::null);
  // Until the configuration has switched the error-stream copy on (or in a
  // daemon, whose error stream is /dev/null) the drain does not show it.
  if (!log_up || !log_stderr_copy) {
    str copy = text;
    std::fprintf(stderr, "%s\n", copy.c_str());
  }
  process_exit(1);
}
