// Message framing: header block, body and Content-Length.
#include "foundation/message_text.h"

namespace {

inline bool is_blank(unsigned char c) {
  return c == 0 || c == 9 || c == 10 || c == 13 || c == 32;
}

inline const unsigned char* bytes(const str& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

int blank_prefix_length(const str& text) {
  int n = text.length();
  if (n == 0) return 0;
  const unsigned char* p = bytes(text);
  int i = 0;
  while (i < n && is_blank(p[i])) i++;
  return i;
}

int message_header_end(const str& text) {
  int n = text.length();
  if (n < 2) return 0;
  const unsigned char* b = bytes(text);
  int p = blank_prefix_length(text);
  for (; p + 1 < n; p++) {
    unsigned char c = b[p];
    if (c != '\r' && c != '\n') continue;
    if (c == '\r' && p + 3 < n && b[p + 1] == '\n' && b[p + 2] == '\r' &&
        b[p + 3] == '\n')
      return p + 4;
    if (b[p + 1] == c) return p + 2;
  }
  return 0;
}

str message_headers(const str& text) {
  int h = message_header_end(text);
  if (h == 0) return str::null;
  int start = blank_prefix_length(text);
  return text.substr(start, h - start);
}

str message_body(const str& text) {
  int h = message_header_end(text);
  if (h == 0) return str::null;
  return text.substr(h);
}

str message_length(const str& text, int stream) {
  static const str content_length("Content-Length");
  static const str compact("l");
  str rest = text.substr(blank_prefix_length(text));
  int h = message_header_end(rest);
  if (h == 0) return str::null;
  str value = rest.left(h).header_value(content_length, compact, ':', str::lws);
  long long length = h;
  if (!value.empty()) {
    int body = value.to_int();
    if (body > 0) length += body;
  } else if (!stream) {
    length = rest.length();
  }
  if (rest.length() < length) return str::null;
  return rest.left(int(length));
}
