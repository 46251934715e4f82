#include "config/config_files.h"

#include "config/tar.h"
#include "foundation/files.h"
#include "foundation/log.h"

namespace {

// Calls visit(name, is_dir) for every entry of the directory. The listing
// line is "name kind size"; the name may hold blanks, so it is cut from the
// right.
template <typename F>
void for_each_entry(const str& directory, F visit) {
  str listing = list_directory(directory, true);
  while (!listing.empty()) {
    str line = listing.pop_line();
    int size_at = line.length() - 1;
    while (size_at >= 0 && line[size_at] != ' ') size_at--;
    int kind_at = size_at - 1;
    while (kind_at >= 0 && line[kind_at] != ' ') kind_at--;
    if (kind_at <= 0) continue;
    str name = line.left(kind_at);
    bool is_dir = line.substr(kind_at + 1, size_at - kind_at - 1) == str::c_dir;
    visit(name, is_dir);
  }
}

str child_path(const str& directory, const str& name) {
  str path = directory;
  if (path.empty() || path[path.length() - 1] != '/') path += '/';
  path += name;
  return path;
}

bool begins_with(const str& s, const char* prefix) {
  str p(prefix);
  return s.left(p.length()) == p;
}

bool ends_with(const str& s, const char* suffix) {
  str p(suffix);
  return s.length() >= p.length() && s.right(p.length()) == p;
}

}  // namespace

bool config_path_is_safe(const str& path) { return tar_name_is_safe(path); }

bool names_working_directory(const str& path) {
  if (path.empty()) return false;
  int segment = 0;
  for (int i = 0; i <= path.length(); i++) {
    unsigned char c = i < path.length() ? path[i] : '/';
    if (c != '/' && c != '\\') continue;
    int n = i - segment;
    if (n > 1 || (n == 1 && path[segment] != '.')) return false;
    segment = i + 1;
  }
  return true;
}

void clean_config_files(const str& directory) {
  for_each_entry(directory, [&](const str& name, bool is_dir) {
    str path = child_path(directory, name);
    if (is_dir) {
      if (!begins_with(name, "audio_")) clean_config_files(path);
    } else if (name == "index.txt" || ends_with(name, ".xml") ||
               ends_with(name, ".wav")) {
      remove_file(path, true);
    }
  });
}

void empty_directory(const str& directory) {
  for_each_entry(directory, [&](const str& name, bool is_dir) {
    str path = child_path(directory, name);
    if (is_dir)
      empty_directory(path);
    else
      remove_file(path, true);
  });
}

namespace {

void delete_files_below(const str& directory) {
  for_each_entry(directory, [&](const str& name, bool is_dir) {
    str path = child_path(directory, name);
    if (!is_dir)
      remove_file(path, true);
    else if (name[0] != '.')
      delete_files_below(path);
  });
}

}  // namespace

void delete_directory_files(const str& directory) {
  if (!config_path_is_safe(directory)) {
    if (log_enabled(log_general, 0))
      log_write(log_general, 0,
                str::format("Configuration: Refusing to delete files below %s",
                            &directory),
                str::null);
    return;
  }
  delete_files_below(directory);
}
