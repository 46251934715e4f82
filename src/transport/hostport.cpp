#include "transport/hostport.h"

namespace {

const str blanks(" \t\r\n");

// Position of the first ":" outside brackets; -1 when none or when the text
// holds more than one (an IPv6 address without brackets).
int port_colon(const str& text) {
  int depth = 0, first = -1, count = 0;
  for (int i = 0; i < text.length(); ++i) {
    char c = char(text[i]);
    if (c == '[')
      ++depth;
    else if (c == ']' && depth > 0)
      --depth;
    else if (c == ':' && depth == 0) {
      if (first < 0) first = i;
      ++count;
    }
  }
  return count == 1 ? first : -1;
}

}  // namespace

str hostport_host(const str& text) {
  str t = trim(text, blanks);
  int open = -1;
  for (int i = 0; i < t.length(); ++i)
    if (t[i] == '[') {
      open = i;
      break;
    } else if (t[i] == ':') {
      break;
    }
  if (open >= 0) {
    int close = open + 1;
    while (close < t.length() && t[close] != ']') ++close;
    return trim(t.substr(open + 1, close - open - 1), blanks);
  }
  int colon = port_colon(t);
  if (colon < 0) return t;
  return trim(t.left(colon), blanks);
}

str hostport_port(const str& text) {
  str t = trim(text, blanks);
  int colon = port_colon(t);
  if (colon < 0) return str::null;
  return trim(t.substr(colon + 1), blanks);
}

bool transport_is_udp(int code) { return code == 1; }
