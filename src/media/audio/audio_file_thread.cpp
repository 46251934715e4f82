// The audio file thread: every blocking file operation of the audio code,
// carried out in the order the requests were posted. audio_mutex is
// released around every file call, every log line and every bus post.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "bus/recording_messages.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/process_facts.h"
#include "foundation/text_util.h"
#include "media/audio/audio_files.h"
#include "media/audio/wav_cache.h"
#include "media/audio/wav_format.h"
#include "media/media_threads.h"

namespace {

constexpr mode_t recording_file_mode = 0600;

// What reached the disk of one recording; the thread's own.
struct recording_disk {
  bool created = false;
  bool open_failed = false;
  bool write_failed = false;
  uint32_t on_disk = 0;  // data bytes written
};

auto& recordings = *new std::map<uint64_t, recording_disk>;

str text(const std::string& s) { return str(s.data(), int(s.size())); }

void log_errno(int category, int level, const char* fmt, const std::string& a,
               int err) {
  if (!log_enabled(category, level)) return;
  str name = text(a);
  str line = str::format(fmt, &name);
  if (err) {
    str why = errno_message(err);
    line += str::format(" (errno=%d, %s)", err, &why);
  }
  log_write(category, level, line, str::null);
}

// Drops the entry of `name` under audio_mutex: always, or only when no
// reader holds it.
void drop_entry(const std::string& name, bool only_unheld) {
  auto& entries = wav_cache_entries();
  auto it = entries.find(name);
  if (it == entries.end()) return;
  if (only_unheld && !it->second->holders.empty()) return;
  it->second->dropped = true;
  entries.erase(it);
  wav_cache_counted();
}

// Reads the whole file; false (nothing read) when it cannot be opened,
// examined or is not a plain file. A short read gives empty contents.
bool load_file(const std::string& name, std::string& contents, int& err) {
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    err = errno;
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    err = S_ISREG(st.st_mode) ? errno : EISDIR;
    close(fd);
    return false;
  }
  contents.resize(size_t(st.st_size));
  ssize_t got = st.st_size > 0 ? read(fd, contents.data(), contents.size()) : 0;
  if (got != st.st_size) contents.clear();
  close(fd);
  return true;
}

void do_load(audio_request& r) {
  auto& entries = wav_cache_entries();
  auto it = entries.find(r.name);
  if (it != entries.end()) {
    it->second->holders.insert(r.owner);
    return;
  }
  auto entry = std::make_shared<wav_cache_entry>();
  audio_mutex.unlock();
  int err = 0;
  entry->missing = !load_file(r.name, entry->contents, err);
  if (entry->missing)
    log_errno(log_media, 3, "Could not open WAV file %s", r.name, err);
  audio_mutex.lock();
  entry->keep = r.flag;
  entry->holders.insert(r.owner);
  entries[r.name] = entry;
  wav_cache_counted();
}

void do_release(audio_request& r) {
  auto& entries = wav_cache_entries();
  auto it = entries.find(r.name);
  if (it == entries.end() || it->second->holders.erase(r.owner) == 0) return;
  if (it->second->holders.empty() && !flash_operation && !it->second->keep)
    drop_entry(r.name, false);
}

// Writes all bytes at the file's position; gives the bytes written.
size_t write_all(int fd, const char* p, size_t n, int& err) {
  size_t done = 0;
  while (done < n) {
    ssize_t w = write(fd, p + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      err = w < 0 ? errno : ENOSPC;
      break;
    }
    done += size_t(w);
  }
  return done;
}

bool write_u32_at(int fd, off_t at, uint32_t v) {
  unsigned char b[4];
  wav_put32(b, v);
  return pwrite(fd, b, 4, at) == 4;
}

// Completes the header with the sizes of what reached the disk.
bool write_sizes(int fd, int tag, uint32_t data) {
  bool gsm = tag == wav_tag_gsm;
  int header = gsm ? wav_gsm_header_bytes : wav_pcm_header_bytes;
  bool ok = write_u32_at(fd, wav_riff_size_at, uint32_t(header - 8) + data);
  ok = write_u32_at(fd, gsm ? wav_gsm_data_size_at : wav_pcm_data_size_at,
                    data) &&
       ok;
  if (gsm)
    ok = write_u32_at(fd, wav_gsm_fact_at,
                      data / gsm_block_bytes * gsm_block_samples) &&
         ok;
  return ok;
}

void write_failed(recording_disk& d, const std::string& name, int err) {
  if (!d.write_failed)
    log_errno(log_general, 0, "Could not write %s", name, err);
  d.write_failed = true;
}

// The file work of one write request; true when FileWritten is due.
bool write_to_disk(audio_request& r, recording_disk& d) {
  if (d.open_failed) return false;
  int flags = O_WRONLY | O_CLOEXEC | (r.flag ? O_CREAT | O_TRUNC : 0);
  int fd = open(r.name.c_str(), flags, recording_file_mode);
  if (fd < 0) {
    int err = errno;
    if (r.flag) {
      log_errno(log_general, 0, "Could not open %s for writing", r.name, err);
      d.open_failed = true;
    } else {
      write_failed(d, r.name, err);
    }
    return false;
  }
  int err = 0;
  if (r.flag) {
    d.created = true;
    std::string h = wav_header(r.format_tag, 0);
    if (write_all(fd, h.data(), h.size(), err) != h.size())
      write_failed(d, r.name, err);
  } else if (lseek(fd, 0, SEEK_END) < 0) {
    write_failed(d, r.name, errno);
  }
  if (!d.write_failed && !r.data.empty()) {
    size_t w = write_all(fd, r.data.data(), r.data.size(), err);
    d.on_disk += uint32_t(w);
    if (w != r.data.size()) write_failed(d, r.name, err);
  }
  bool due = false;
  if (r.final) {
    if (!write_sizes(fd, r.format_tag, d.on_disk))
      write_failed(d, r.name, errno);
    due = d.created;
  }
  if (close(fd) != 0) write_failed(d, r.name, errno);
  return due;
}

void do_write(audio_request& r) {
  audio_mutex.unlock();
  recording_disk& d = recordings[r.owner];
  bool due = write_to_disk(r, d);
  if (r.final) recordings.erase(r.owner);
  if (due) soap_file_written(text(r.name));
  audio_mutex.lock();
  if (r.final) drop_entry(r.name, true);
}

void do_remove(audio_request& r) {
  drop_entry(r.name, false);
  audio_mutex.unlock();
  remove_file(text(r.name), true);
  audio_mutex.lock();
}

void do_rename(audio_request& r) {
  drop_entry(r.name, false);
  drop_entry(r.data, true);
  audio_mutex.unlock();
  str to = text(r.data);
  make_parent_dirs(to);
  rename_file(text(r.name), to);
  audio_mutex.lock();
}

}  // namespace

void audio_run_requests() {
  audio_mutex.lock();
  auto& list = audio_request_list();
  while (!list.empty()) {
    audio_request r = std::move(list.front());
    list.pop_front();
    switch (r.kind) {
      case audio_request_kind::load: do_load(r); break;
      case audio_request_kind::release: do_release(r); break;
      case audio_request_kind::write: do_write(r); break;
      case audio_request_kind::remove: do_remove(r); break;
      case audio_request_kind::rename: do_rename(r); break;
    }
  }
  audio_mutex.unlock();
}

void audio_file_thread() {
  for (;;) {
    audio_sema.wait();
    audio_run_requests();
  }
}

void audio_file_delete(const str& name) {
  audio_request r;
  r.kind = audio_request_kind::remove;
  r.name = std::string(name.data(), name.length());
  audio_mutex.lock();
  audio_request_list().push_back(std::move(r));
  audio_mutex.unlock();
  audio_sema.signal();
}

void audio_reset_for_test() {
  audio_mutex.lock();
  for (auto& [name, e] : wav_cache_entries()) e->dropped = true;
  wav_cache_entries().clear();
  audio_request_list().clear();
  wav_cache_counted();
  audio_mutex.unlock();
  recordings.clear();
}
