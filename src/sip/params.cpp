#include "sip/params.h"

#include "sip/scan.h"

using namespace sip_scan;

namespace {

// Bounds of text trimmed of linear white space.
void trim_bounds(const char* p, int& b, int& e) {
  while (b < e && is_lws(p[b])) ++b;
  while (e > b && is_lws(p[e - 1])) --e;
}

// Index of the first sep at or after i outside double quotes (and, with
// angles, outside <...>); n when there is none. An unclosed quote or angle
// runs to n.
int item_end(const char* p, int n, int i, char sep, bool angles) {
  while (i < n && p[i] != sep) {
    if (p[i] == '"') {
      int q = quoted_end(p, n, i);
      i = q < 0 ? n : q;
      continue;
    }
    if (angles && p[i] == '<') {
      while (i < n && p[i] != '>') ++i;
      if (i < n) ++i;
      continue;
    }
    ++i;
  }
  return i;
}

}  // namespace

str sip_unquote(const str& text) {
  const char* p = text.data();
  int n = text.length();
  if (n == 0 || p[0] != '"') return text;
  // Fast path: no escape inside.
  int close = -1;
  bool escaped = false;
  for (int i = 1; i < n; ++i) {
    if (p[i] == '\\') {
      escaped = true;
      ++i;
      continue;
    }
    if (p[i] == '"') {
      close = i;
      break;
    }
  }
  int end = close < 0 ? n : close;
  if (!escaped) return text.substr(1, end - 1);
  str out;
  for (int i = 1; i < end; ++i) {
    if (p[i] == '\\' && i + 1 < end) ++i;
    out += p[i];
  }
  return out;
}

str param_value(const str& list, const str& name, char sep) {
  const char* p = list.data();
  int n = list.length();
  const char* np = name.data();
  int nn = name.length();
  int i = 0;
  while (i <= n) {
    // One item: [i, j) up to the next separator outside quotes.
    int j = item_end(p, n, i, sep, false);
    int b = i, e = j;
    trim_bounds(p, b, e);
    int eq = b;
    while (eq < e && p[eq] != '=') ++eq;
    int ne = eq;
    while (ne > b && is_lws(p[ne - 1])) --ne;
    if (ieq(p + b, ne - b, np, nn)) {
      if (eq >= e) return str();
      int vb = eq + 1, ve = e;
      trim_bounds(p, vb, ve);
      str v = list.substr(vb, ve - vb);
      if (ve > vb && p[vb] == '"') return sip_unquote(v);
      return v;
    }
    i = j + 1;
  }
  return str::null;
}

str header_param(const str& value, const str& name) {
  const char* p = value.data();
  int n = value.length();
  // An unclosed quote runs to the end: no parameters then.
  int i = item_end(p, n, 0, ';', true);
  if (i >= n) return str::null;
  return param_value(value.substr(i + 1), name, ';');
}

str sip_quote(const str& text) {
  const char* p = text.data();
  int n = text.length();
  str out;
  out += '"';
  for (int i = 0; i < n; ++i) {
    unsigned char c = (unsigned char)p[i];
    // CR and LF cannot stand in a quoted string, not even escaped: blanks.
    if (c == '\r' || c == '\n') {
      out += ' ';
      continue;
    }
    // UTF-8 bytes stand plain (RFC 3261 qdtext); a quoted-pair cannot
    // carry them.
    bool plain = c == 0x20 || c == 0x21 || (c >= 0x23 && c <= 0x5B) ||
                 (c >= 0x5D && c <= 0x7E) || c >= 0x80;
    if (!plain) out += '\\';
    out += char(c);
  }
  out += '"';
  return out;
}

std::vector<str> sip_split_list(const str& value, char sep) {
  std::vector<str> items;
  const char* p = value.data();
  int n = value.length();
  int i = 0;
  while (i < n) {
    int j = item_end(p, n, i, sep, true);
    int b = i, e = j;
    trim_bounds(p, b, e);
    if (e > b) items.push_back(value.substr(b, e - b));
    i = j + 1;
  }
  return items;
}

bool sip_list_balanced(const str& value) {
  const char* p = value.data();
  int n = value.length();
  for (int i = 0; i < n; ++i) {
    if (p[i] == '"') {
      int q = quoted_end(p, n, i);
      if (q < 0) return false;
      i = q - 1;
    } else if (p[i] == '<') {
      while (i < n && p[i] != '>') ++i;
      if (i >= n) return false;
    } else if (p[i] == '>') {
      return false;
    }
  }
  return true;
}
