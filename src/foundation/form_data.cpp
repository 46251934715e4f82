#include "foundation/form_data.h"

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
