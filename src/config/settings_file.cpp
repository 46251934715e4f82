#include "config/settings_file.h"

#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>

#include <atomic>

#include "config/settings.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/xml.h"

str settings_file_name("pbx.xml");
str default_config_file_name("default.tar");
str legacy_record_start;
str legacy_record_end;
str legacy_mailbox_call;
bool legacy_recording_times = false;

namespace {

// Set when the settings file could not be used and could not be moved
// aside either: save_settings then leaves it alone.
std::atomic<bool> keep_unusable_file{false};

// Why the present settings file cannot be used as it is; null when it can.
const char* read_settings_file() {
  str path = to_slashes(settings_file_name);
  struct stat st;
  // Missing (a dangling link included): the first save creates it.
  if (::stat(path.c_str(), &st) != 0) return nullptr;
  str text = read_file(settings_file_name, false);
  if (text.empty())
    return S_ISREG(st.st_mode) && st.st_size == 0 ? nullptr : "cannot be read";
  xml_element root(text, true);
  if (!(root.name() == "pbx-config")) return "has no pbx-config root element";
  str end = trim_right(text, str::lws);
  bool complete =
      end.length() >= 13 && end.substr(end.length() - 13) == "</pbx-config>";
  if (!complete && root.raw_content().empty())
    complete = end.length() >= 2 && end.substr(end.length() - 2) == "/>";
  str rest = root.raw_content();
  while (!rest.empty()) {
    xml_element child(xml_pop_element(rest), false);
    str name = child.name();
    // White space and comments between the elements give no name; they
    // must not reach the keyless setting 22.
    if (name.empty()) continue;
    int number = setting_index(name);
    if (number < setting_count) {
      str value = child.content();
      settings_mutex.lock();
      setting_values[number] = value;
      settings_mutex.unlock();
    } else if (name == "record_start") {
      legacy_record_start = child.content();
      legacy_recording_times = true;
    } else if (name == "record_end") {
      legacy_record_end = child.content();
      legacy_recording_times = true;
    } else if (name == "mailbox_call") {
      legacy_mailbox_call = child.content();
    }
  }
  // What a cut-off file still held is used; the file itself is kept.
  return complete ? nullptr : "is incomplete";
}

// Moves the unusable settings file to the first free name of "<name>.bad",
// "<name>.bad.1", ... in the same folder before anything rewrites it.
void keep_settings_file(const char* reason) {
  str path = to_slashes(settings_file_name);
  str backup;
  bool kept = false;
  for (int i = 0; i < 100 && !kept; ++i) {
    backup = path;
    backup += ".bad";
    if (i > 0) backup += str::format(".%d", i);
    struct stat st;
    if (::lstat(backup.c_str(), &st) == 0 || errno != ENOENT) continue;
    kept = ::rename(path.c_str(), backup.c_str()) == 0;
    if (!kept) break;
  }
  keep_unusable_file = !kept;
  if (!log_enabled(log_general, 0)) return;
  if (kept) {
    log_write(log_general, 0,
              str::format("Settings file %s %S: kept as %s",
                          &settings_file_name, reason, &backup),
              str::null);
  } else {
    log_write(log_general, 0,
              str::format("Settings file %s %S and cannot be kept under "
                          "another name: it is not rewritten",
                          &settings_file_name, reason),
              str::null);
  }
}

}  // namespace

void load_settings() {
  settings_assign_defaults();
  keep_unusable_file = false;
  if (const char* reason = read_settings_file()) keep_settings_file(reason);
}

bool save_settings() {
  if (keep_unusable_file) {
    if (log_enabled(log_general, 0))
      log_write(
          log_general, 0,
          str::format("Settings file %s is not rewritten: it could not be kept",
                      &settings_file_name),
          str::null);
    return false;
  }
  settings_mutex.lock();
  xml_element root;
  root.set_name(str("pbx-config"));
  for (int i = 0; i < setting_count; ++i) {
    str key = setting_key(i);
    if (key.empty()) continue;
    root.add_child(xml_element(key, setting_values[i]));
  }
  bool written = write_file(root.to_string(true), settings_file_name);
  settings_mutex.unlock();
  return written;
}
