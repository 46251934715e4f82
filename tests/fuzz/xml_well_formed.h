// A strict well-formedness test of generated XML for the fuzz targets:
// balanced tags, quoted attributes without '<', entities only of the five
// named forms or numeric, no '<' or bare '&' in text.
#pragma once

#include <string>
#include <vector>

inline bool xml_entity_at(const std::string& t, size_t i) {
  static const char* const names[] = {"&amp;", "&lt;", "&gt;", "&quot;",
                                      "&apos;"};
  for (const char* n : names)
    if (t.compare(i, std::char_traits<char>::length(n), n) == 0) return true;
  if (t.compare(i, 2, "&#") != 0) return false;
  size_t end = t.find(';', i);
  return end != std::string::npos && end > i + 2 && end - i < 12;
}

inline bool xml_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':' || c == '.';
}

inline bool xml_well_formed(const std::string& t) {
  std::vector<std::string> open;
  size_t i = 0;
  if (t.compare(0, 5, "<?xml") == 0) {
    i = t.find("?>");
    if (i == std::string::npos) return false;
    i += 2;
  }
  bool root_seen = false;
  while (i < t.size()) {
    char c = t[i];
    if (c == '&') {
      if (!xml_entity_at(t, i)) return false;
      i++;
      continue;
    }
    if (c != '<') {
      if (open.empty() && c != '\r' && c != '\n' && c != ' ') return false;
      i++;
      continue;
    }
    bool closing = i + 1 < t.size() && t[i + 1] == '/';
    size_t p = i + (closing ? 2 : 1), start = p;
    while (p < t.size() && xml_name_char(t[p])) p++;
    std::string name = t.substr(start, p - start);
    if (name.empty()) return false;
    if (closing) {
      if (p >= t.size() || t[p] != '>' || open.empty() || open.back() != name)
        return false;
      open.pop_back();
      i = p + 1;
      continue;
    }
    if (open.empty() && root_seen) return false;
    root_seen = true;
    for (;;) {
      while (p < t.size() && t[p] == ' ') p++;
      if (p >= t.size()) return false;
      if (t[p] == '>' || t.compare(p, 2, "/>") == 0) break;
      size_t a = p;
      while (p < t.size() && xml_name_char(t[p])) p++;
      if (p == a || p + 1 >= t.size() || t[p] != '=' || t[p + 1] != '"')
        return false;
      size_t end = t.find('"', p + 2);
      if (end == std::string::npos) return false;
      for (size_t k = p + 2; k < end; k++) {
        if (t[k] == '<') return false;
        if (t[k] == '&' && !xml_entity_at(t, k)) return false;
      }
      p = end + 1;
      if (p < t.size() && t[p] != ' ' && t[p] != '>' && t[p] != '/')
        return false;
    }
    if (t[p] == '>') {
      open.push_back(name);
      i = p + 1;
    } else {
      i = p + 2;
    }
  }
  return open.empty() && root_seen;
}
