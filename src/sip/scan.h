// Byte classes and small scanners of the SIP grammar, shared by the URI,
// address, SDP and message parsers. Internal to src/sip/.
#pragma once

namespace sip_scan {

inline bool is_ws(char c) { return c == ' ' || c == '\t'; }
inline bool is_lws(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }
inline bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// RFC 3261 token characters: alphanumerics and -.!%*_+`'~
inline bool is_token(char c) {
  if (is_alnum(c)) return true;
  switch (c) {
    case '-':
    case '.':
    case '!':
    case '%':
    case '*':
    case '_':
    case '+':
    case '`':
    case '\'':
    case '~': return true;
  }
  return false;
}

// RFC 3261 unreserved: alphanumerics and the marks -_.!~*'()
inline bool is_unreserved(char c) {
  if (is_alnum(c)) return true;
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '!':
    case '~':
    case '*':
    case '\'':
    case '(':
    case ')': return true;
  }
  return false;
}

// Bytes allowed unescaped in the user part of a SIP URI.
inline bool is_user_char(char c) {
  if (is_unreserved(c)) return true;
  switch (c) {
    case '&':
    case '=':
    case '+':
    case '$':
    case ',':
    case ';':
    case '?':
    case '/': return true;
  }
  return false;
}

// Bytes allowed unescaped in a URI password.
inline bool is_password_char(char c) {
  if (is_unreserved(c)) return true;
  switch (c) {
    case '&':
    case '=':
    case '+':
    case '$':
    case ',': return true;
  }
  return false;
}

inline bool ieq(const char* a, int n, const char* b) {
  for (int i = 0; i < n; ++i) {
    if (b[i] == 0 || lower(a[i]) != lower(b[i])) return false;
  }
  return b[n] == 0;
}

inline bool ieq(const char* a, int na, const char* b, int nb) {
  if (na != nb) return false;
  for (int i = 0; i < na; ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Index of the end of a quoted string that starts at p[i] == '"': the index
// just after the closing quote, or -1 when the quote is not closed. A
// backslash escapes the next byte.
inline int quoted_end(const char* p, int n, int i) {
  for (++i; i < n; ++i) {
    if (p[i] == '\\') {
      ++i;
      continue;
    }
    if (p[i] == '"') return i + 1;
  }
  return -1;
}

}  // namespace sip_scan
