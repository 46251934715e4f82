#include "foundation/log_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/mutex.h"

namespace {

bool local_time(time_t seconds, tm& out) {
  return localtime_r(&seconds, &out) != nullptr;
}

str two_digits(int v) { return str(v, 2); }

// Opens for appending (O_APPEND: each line goes in with one write, so no
// buffer needs flushing); created owner-only like every file of the system.
int open_append(const str& name) {
  make_parent_dirs(name);
  return ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

// The file the open descriptor was opened on, and when the name was last
// checked against it. Under log_mutex.
dev_t opened_device = 0;
ino_t opened_inode = 0;
rtimestamp last_name_check;
constexpr int name_check_interval_ms = 1000;

// Opens the file and remembers which file it is.
int open_log_file(const str& name) {
  int fd = open_append(name);
  struct stat st;
  if (fd >= 0 && ::fstat(fd, &st) == 0) {
    opened_device = st.st_dev;
    opened_inode = st.st_ino;
  }
  return fd;
}

// Whether the name still leads to the open file (checked at most once a
// second): a log file deleted or renamed under the server is let go, so
// that its space is freed and a new one is written under the name.
bool name_still_open_file(const str& name) {
  rtimestamp now = rtimestamp::now();
  if (!last_name_check.is_zero() &&
      now - last_name_check < rtimestamp::from_ms(name_check_interval_ms))
    return true;
  last_name_check = now;
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) return false;
  return st.st_dev == opened_device && st.st_ino == opened_inode;
}

// The open log file lives in log_file, shared with the lock alerts.
str log_file_opened_name() {
  char name[4096];
  log_file.get_name(name, sizeof name);
  return str(name);
}

}  // namespace

str log_file_name_for(const str& pattern, time_t seconds) {
  int dollar = pattern.find(str("$"));
  if (dollar < 0) return pattern;
  tm t{};
  local_time(seconds, t);
  str name = pattern.left(dollar);
  name += str(t.tm_year + 1900, 4);
  name += '-';
  name += two_digits(t.tm_mon + 1);
  name += '-';
  name += two_digits(t.tm_mday);
  name += pattern.substr(dollar + 1);
  return name;
}

str log_line(const log_entry& entry) {
  tm t{};
  local_time(time_t(time_ms_to_seconds(entry.time)), t);
  str line("[");
  line += str(entry.level, 0);
  line += "] ";
  line += str(t.tm_year + 1900, 4);
  line += two_digits(t.tm_mon + 1);
  line += two_digits(t.tm_mday);
  line += two_digits(t.tm_hour);
  line += two_digits(t.tm_min);
  line += two_digits(t.tm_sec);
  line += ": ";
  line += entry.text;
  if (!entry.extra.empty()) {
    line += '\n';
    line += entry.extra;
  }
  return line;
}

void log_writer_drain(int keep) {
  assert_locked(log_mutex, "log_writer_drain");
  while (!log_pending.empty()) {
    const log_entry& entry = log_pending.front();
    time_t seconds = time_t(time_ms_to_seconds(entry.time));
    str pattern = log_filename_pattern;
    str name = log_file_name_for(pattern, seconds);
    str open_name = log_file_opened_name();
    if (!open_name.empty() && !(name == open_name)) {
      log_file.close();
      if (pattern.contains('$') && keep > 0) {
        time_t old = seconds - time_t(keep) * 86400 + 3600;
        remove_file(log_file_name_for(pattern, old), true);
      }
    }
    if (!name.empty() && log_file.is_open() && !name_still_open_file(name))
      log_file.close();
    // A failed open keeps the name: the next entry tries again.
    if (!name.empty() && !log_file.is_open())
      log_file.replace(open_log_file(name), name.c_str());
    str line = log_line(entry);
    line += '\n';
    log_file.write(line.data(), line.length());
    if (log_stderr_copy) {
      fwrite(line.data(), 1, line.length(), stderr);
      fflush(stderr);
    }
    log_pending.pop_front();
  }
}

void log_close() {
  log_mutex.lock();
  log_file.replace(-1, log_file_opened_name().c_str());
  log_entries.clear();
  log_mutex.unlock();
}

void log_writer_thread(int (*log_keep)()) {
  for (;;) {
    log_sema.wait(60000);
    // Read before log_mutex: save_settings logs under settings_mutex.
    int keep = log_keep();
    log_mutex.lock();
    log_writer_drain(keep);
    log_mutex.unlock();
  }
}
