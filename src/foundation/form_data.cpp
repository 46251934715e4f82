#include "foundation/form_data.h"

#include <string>

int hex_escape_digit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 32;
}

str decode_form_data(const str& text) {
  str out;
  int n = text.length();
  for (int i = 0; i < n; i++) {
    unsigned char c = text[i];
    if (c == '+') {
      out.append(' ');
    } else if (c == '&') {
      out.append('\n');
    } else if (c == '=') {
      out.append(':');
    } else if (c == '%' && i + 2 < n) {
      out.append(static_cast<char>(
          (16 * hex_escape_digit(text[i + 1]) + hex_escape_digit(text[i + 2])) &
          0xff));
      i += 2;
    } else {
      out.append(static_cast<char>(c));
    }
  }
  return out;
}

str url_encode(const str& text) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  int n = text.length();
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  out.reserve(static_cast<size_t>(n) * 3);
  for (int i = 0; i < n; ++i) {
    unsigned char c = p[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
        (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-') {
      out += char(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return str(out.data(), static_cast<int>(out.size()));
}
