#include "foundation/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <mutex>
#include <string>

#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/text_util.h"

mutex directory_mutex;

namespace {

// Folders and files the system creates are owner-only.
constexpr mode_t dir_mode = 0700;
constexpr mode_t file_mode = 0600;

// A full disk is logged once a minute, with the failures left out since.
constexpr int full_disk_log_interval_s = 60;
std::mutex full_disk_mutex;
rtimestamp last_full_disk_line;
int full_disk_left_out = 0;

// Whether a full-disk failure is to be logged now; left_out gets the count
// of those not logged since the last line.
bool full_disk_line_due(int& left_out) {
  std::lock_guard<std::mutex> hold(full_disk_mutex);
  rtimestamp now = rtimestamp::now();
  if (!last_full_disk_line.is_zero() &&
      now - last_full_disk_line <
          rtimestamp::from_s(full_disk_log_interval_s)) {
    ++full_disk_left_out;
    return false;
  }
  last_full_disk_line = now;
  left_out = full_disk_left_out;
  full_disk_left_out = 0;
  return true;
}

// The failure's line with the system's error beside its number, from the
// errno the failed call left.
void log_failure(int level, const char* fmt, const str& a,
                 const str& b = str::null) {
  int err = errno;
  if (!log_enabled(log_general, level)) return;
  int left_out = 0;
  if ((err == ENOSPC || err == EDQUOT || err == EFBIG) &&
      !full_disk_line_due(left_out))
    return;
  str text = str::format(fmt, &a, &b);
  if (err) {
    str why = errno_message(err);
    text += str::format(" (errno=%d, %s)", err, &why);
  }
  if (left_out > 0)
    text +=
        str::format("; %d more writes failed so since the last line", left_out);
  log_write(log_general, level, text, str::null);
}

// Writes all n bytes, retrying after interruptions and partial writes.
bool write_all(int fd, const char* p, int n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) return false;
    p += w;
    n -= static_cast<int>(w);
  }
  return true;
}

str decimal(long long v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return str(buf, static_cast<int>(r.ptr - buf));
}

}  // namespace

str read_file(const str& path, bool quiet) {
  if (path.empty()) return str::null;
  str p = to_slashes(path);
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return str::null;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    if (!quiet) log_failure(0, "Could not fstat %s", p);
    ::close(fd);
    return str::null;
  }
  str result;
  if (st.st_size > 0) {
    if (st.st_size > 0x7FFFFFFF - 4096) {  // beyond what one str can hold
      ::close(fd);
      return str::null;
    }
    int size = static_cast<int>(st.st_size);
    result.grow(size);
    ssize_t n = ::read(fd, result.writable_data(), size);
    if (n != size) result = str::null;
  } else {
    char buf[2048];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      result.append_bytes(buf, static_cast<int>(n));
    }
  }
  ::close(fd);
  return result;
}

long long file_size(const str& path) {
  if (path.empty()) return 0;
  str p = to_slashes(path);
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st;
  long long size = 0;
  if (::fstat(fd, &st) == 0) size = st.st_size;
  ::close(fd);
  return size;
}

bool file_exists(const str& path) { return file_size(path) > 0; }

void make_parent_dirs(const str& path) {
  str p = to_slashes(path);
  str slash("/");
  str prefix = p[0] == '/' ? slash : str();
  for (int i = 0;; ++i) {
    str w = p.word(i, slash);
    if (w.empty()) break;
    if (!prefix.empty() && !(prefix == slash)) {
      ::mkdir(prefix.c_str(), dir_mode);
      prefix += '/';
    }
    prefix += w;
  }
}

bool path_has_parent_or_nul(const str& path) {
  if (path.contains(0)) return true;
  str p = to_slashes(path);
  int start = 0;
  for (int i = 0; i <= p.length(); ++i) {
    if (i < p.length() && p[i] != '/') continue;
    if (i - start == 2 && p[start] == '.' && p[start + 1] == '.') return true;
    start = i + 1;
  }
  return false;
}

namespace {

// Writes all bytes to an open descriptor and closes it.
bool write_and_close(int fd, const str& data) {
  bool ok = data.empty() || write_all(fd, data.data(), data.length());
  if (::close(fd) != 0) ok = false;
  return ok;
}

// A failed append is cut back to the file's former end, so that no part of
// the data stays and a later retry writes it whole, once.
bool append_to(const str& data, const str& p) {
  int fd =
      ::open(p.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, file_mode);
  if (fd < 0) {
    log_failure(0, "Could not open %s for writing", p);
    return false;
  }
  struct stat st;
  bool sized = ::fstat(fd, &st) == 0;
  bool ok = data.empty() || write_all(fd, data.data(), data.length());
  if (!ok) {
    int err = errno;
    // Nothing more can be done when the cut fails too.
    int cut = sized ? ::ftruncate(fd, st.st_size) : 0;
    (void)cut;
    errno = err;
  }
  if (::close(fd) != 0 && ok) ok = false;
  if (!ok) log_failure(0, "Could not write %s", p);
  return ok;
}

// Replaces the file: the bytes go to a temporary file next to it, which is
// renamed into place once complete, so a failed write never leaves a
// truncated file. A symbolic link is followed (the link stays); a device or
// pipe is written in place.
bool replace(const str& data, const str& p) {
  std::string target(p.data(), p.length());
  struct stat st;
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(target.c_str(), nullptr)) {
      target = real;
      ::free(real);
    }
  }
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
      !S_ISDIR(st.st_mode)) {
    int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
      log_failure(0, "Could not open %s for writing", p);
      return false;
    }
    bool ok = write_and_close(fd, data);
    if (!ok) log_failure(0, "Could not write %s", p);
    return ok;
  }
  std::string tmp = target + ".tmpXXXXXX";
  int fd =
      ::mkostemp(tmp.data(), O_CLOEXEC);  // creates the file with mode 0600
  if (fd < 0) {
    log_failure(0, "Could not open %s for writing", p);
    return false;
  }
  bool ok = write_and_close(fd, data);
  if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) {
    int err = errno;
    ::unlink(tmp.c_str());
    errno = err;
    log_failure(0, "Could not write %s", p);
  }
  return ok;
}

}  // namespace

bool is_rewrite_temporary(const str& name) {
  int n = name.length();
  if (n < 11 || !(name.substr(n - 10, 4) == ".tmp")) return false;
  for (int i = n - 6; i < n; ++i) {
    unsigned char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
          (c >= 'A' && c <= 'Z')))
      return false;
  }
  return true;
}

bool write_file(const str& data, const str& path) {
  str p = to_slashes(path);
  make_parent_dirs(p);
  return replace(data, p);
}

bool append_file(const str& data, const str& path) {
  str p = to_slashes(path);
  make_parent_dirs(p);
  return append_to(data, p);
}

str list_directory(const str& path, bool details) {
  str p = to_slashes(path);
  directory_mutex.lock();
  if (p.length() > 1 && p[p.length() - 1] == '/') p = p.left(p.length() - 1);
  str result;
  DIR* d = ::opendir(p.c_str());
  if (d) {
    str sep("/");
    str space(" ");
    while (struct dirent* e = ::readdir(d)) {
      const char* n = e->d_name;
      if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
      str name(n);
      result += name;
      if (details) {
        str full = p + sep + name;
        struct stat st;
        bool is_dir = false;
        long long size = 0;
        if (::lstat(full.c_str(), &st) == 0) {
          is_dir = S_ISDIR(st.st_mode);
          size = st.st_size;
        }
        result += space;
        result += is_dir ? str::c_dir : str::c_file;
        result += space;
        result += decimal(size);
      }
      result += str::crlf;
    }
    ::closedir(d);
  }
  directory_mutex.unlock();
  return result;
}

void remove_file(const str& path, bool quiet) {
  str p(path);
  if (::unlink(p.c_str()) != 0 && !quiet)
    log_failure(1, "Cannot remove file %s", path);
}

void rename_file(const str& old_path, const str& new_path) {
  str o(old_path), n(new_path);
  if (::rename(o.c_str(), n.c_str()) != 0)
    log_failure(1, "Cannot rename file %s to %s", old_path, new_path);
}

int remove_rewrite_temporaries(const str& folder, bool subfolders) {
  // The working folder's own entries are named without "./".
  str base = folder == "." ? str() : to_slashes(folder);
  if (!base.empty() && base[base.length() - 1] != '/') base += '/';
  int removed = 0;
  str listing = list_directory(folder, false);
  while (!listing.empty()) {
    str name = listing.pop_line();
    str path = base + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (subfolders) removed += remove_rewrite_temporaries(path, false);
    } else if (is_rewrite_temporary(name) && ::unlink(path.c_str()) == 0) {
      removed++;
      if (log_enabled(log_general, 1))
        log_write(log_general, 1,
                  str::format("Removed the stale temporary file %s", &path),
                  str::null);
    }
  }
  return removed;
}

void files_reset_full_disk_log() {
  std::lock_guard<std::mutex> hold(full_disk_mutex);
  last_full_disk_line.clear();
  full_disk_left_out = 0;
}
