#include "foundation/html_text.h"

#include <string>

str html_escape(const str& text) {
  std::string out;
  int n = text.length();
  const char* p = text.data();
  out.reserve(static_cast<size_t>(n) + 16);
  bool line_start = true;
  for (int i = 0; i < n; ++i) {
    char c = p[i];
    if (c == '\r' || c == '\n') {
      out += "<br>\n";
      if (i + 1 < n && (p[i + 1] == '\r' || p[i + 1] == '\n')) ++i;
      line_start = true;
    } else if (c == ' ') {
      out += line_start ? "&nbsp;" : " ";
    } else if (c == '<' || c == '>' || c == '&') {
      out += "&#";
      out += std::to_string(static_cast<int>(static_cast<unsigned char>(c)));
      out += ";";
      line_start = false;
    } else {
      out += c;
      line_start = false;
    }
  }
  return str(out.data(), static_cast<int>(out.size()));
}

str attribute_escape(const str& text) {
  std::string out;
  int n = text.length();
  const char* p = text.data();
  out.reserve(static_cast<size_t>(n) + 16);
  for (int i = 0; i < n; ++i) {
    char c = p[i];
    if (c == '"' || c == '<' || c == '>' || c == '&' || c == '\'') {
      out += "&#";
      out += std::to_string(static_cast<int>(static_cast<unsigned char>(c)));
      out += ";";
    } else {
      out += c;
    }
  }
  return str(out.data(), static_cast<int>(out.size()));
}
