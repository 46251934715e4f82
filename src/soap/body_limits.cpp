#include "soap/body_limits.h"

#include <cstring>

namespace {

bool starts_nocase(const char* p, int left, const char* word) {
  int n = (int)std::strlen(word);
  if (left < n) return false;
  for (int i = 0; i < n; ++i) {
    char c = p[i];
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    if (c != word[i]) return false;
  }
  return true;
}

// The index just past the first occurrence of end at or after i; n if none.
int skip_past(const char* p, int n, int i, const char* end) {
  int m = (int)std::strlen(end);
  for (; i + m <= n; ++i)
    if (std::memcmp(p + i, end, m) == 0) return i + m;
  return n;
}

// The index just past the '>' closing the tag starting at i, quoted
// attribute values passed over; sets empty when the tag ends in "/>".
int tag_end(const char* p, int n, int i, bool& empty) {
  char quote = 0;
  for (; i < n; ++i) {
    char c = p[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      empty = i > 0 && p[i - 1] == '/';
      return i + 1;
    }
  }
  empty = false;
  return n;
}

}  // namespace

soap_body_fault soap_body_check(const str& body) {
  const char* p = body.data();
  int n = body.length();
  for (int k = 0; k < n; ++k)
    if (p[k] == '<' && (starts_nocase(p + k, n - k, "<!DOCTYPE") ||
                        starts_nocase(p + k, n - k, "<!ENTITY")))
      return soap_body_fault::doctype;
  int depth = 0;
  int i = 0;
  while (i < n) {
    if (p[i] != '<') {
      ++i;
      continue;
    }
    const char* at = p + i;
    int left = n - i;
    if (starts_nocase(at, left, "<!--")) {
      i = skip_past(p, n, i + 4, "-->");
    } else if (starts_nocase(at, left, "<![CDATA[")) {
      i = skip_past(p, n, i + 9, "]]>");
    } else if (left > 1 && (at[1] == '?' || at[1] == '!')) {
      i = skip_past(p, n, i + 2, ">");
    } else if (left > 1 && at[1] == '/') {
      if (depth > 0) --depth;
      i = skip_past(p, n, i + 2, ">");
    } else {
      bool empty = false;
      i = tag_end(p, n, i + 1, empty);
      if (!empty && ++depth > soap_max_depth) return soap_body_fault::too_deep;
    }
  }
  return soap_body_fault::none;
}
