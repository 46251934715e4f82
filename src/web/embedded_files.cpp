#include "web/embedded_files.h"

#include "foundation/files.h"
#include "foundation/log.h"

std::map<str, embedded_file> embedded_files;
str web_directory("html/");

void set_web_directory(const str& dir) {
  str d = dir;
  if (!d.empty()) {
    unsigned char last = d[d.length() - 1];
    if (last != '/' && last != '\\') d += d.contains('\\') ? "\\" : "/";
  }
  web_directory = d;
}

void embedded_file_register(const str& name, unsigned char* bytes, int length) {
  for (int i = 0; i < length; ++i) bytes[i] = (unsigned char)(bytes[i] - i);
  embedded_files[name] = embedded_file{bytes, length};
}

void embedded_files_register_all() {
  static bool done = false;
  if (done) return;
  done = true;
  for (embedded_file_source* f = embedded_file_sources; f->name; ++f)
    embedded_file_register(str(f->name), f->bytes, f->length);
}

bool safe_file_name(const str& name) {
  str n = trim(name, str::lws);
  int len = n.length();
  if (len == 0) return false;
  unsigned char first = n[0];
  if (first == '/' || first == '.') return false;
  unsigned char prev = 0;
  for (int i = 0; i < len; ++i) {
    unsigned char c = n[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-' ||
              c == '/';
    if (!ok) return false;
    if (c == '.' && prev == '.') return false;
    if (c == '/' && prev == '/') return false;
    prev = c;
  }
  return prev != '/';  // no empty last segment
}

str web_file(const str& name) {
  if (safe_file_name(name)) {
    str content = read_file(web_directory + trim(name, str::lws), true);
    if (!content.empty()) return content;
  }
  auto it = embedded_files.find(name);
  if (it != embedded_files.end())
    return str(it->second.bytes, it->second.length);
  if (log_enabled(log_web, 5))
    log_write(log_web, 5, str::format("Web Server: File %s not found", &name),
              str::null);
  return str::null;
}
