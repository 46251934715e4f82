#include "foundation/braces.h"

bool find_placeholder(const str& text, str& before, str& content, str& after) {
  const char* p = text.data();
  int n = text.length();
  int open = -1;
  bool escaped = false;
  for (int i = 0; i < n; ++i) {
    char c = p[i];
    if (!escaped && c == '{') {
      open = i;
    } else if (!escaped && c == '}' && open >= 0) {
      before = text.left(open);
      content = trim(text.substr(open + 1, i - open - 1), str::lws);
      after = text.substr(i + 1);
      return true;
    }
    escaped = c == '\\';
  }
  return false;
}

str substitute_braces(const str& text, const std::map<str, str>& values) {
  str out, rest = text, before, content, after;
  while (find_placeholder(rest, before, content, after)) {
    out += before;
    auto it = values.find(to_lower(content));
    if (it != values.end()) out += it->second;
    rest = after;
  }
  out += rest;
  return out;
}
