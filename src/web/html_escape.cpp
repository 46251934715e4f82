#include "web/html_escape.h"

#include <string>

str backslash_escape(const str& text) {
  std::string out;
  int n = text.length();
  const char* p = text.data();
  out.reserve(static_cast<size_t>(n) + 8);
  for (int i = 0; i < n; ++i) {
    if (p[i] == '"' || p[i] == '\\') out += '\\';
    out += p[i];
  }
  return str(out.data(), static_cast<int>(out.size()));
}
