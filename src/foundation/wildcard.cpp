// wildcard_match: the wildcard patterns of account number and name lists.
//   "?"  one byte            "*"  any run of bytes
//   "$"  one dial character  "%"  any run of dial characters
//   "[...]" one byte of the class (ranges, no negation)
//   "\c" the byte c          anything else: that byte (case-sensitive)
// Dial characters are "0" to "9", "#", "*", "+" and "-". The whole subject must
// match the whole pattern; a malformed pattern simply does not match.
#include "foundation/wildcard.h"

#include <vector>

namespace {

bool is_dial_char(unsigned char c) {
  return (c >= '0' && c <= '9') || c == '#' || c == '*' || c == '+' || c == '-';
}

// Pattern bytes of the one-byte element at p (anything but "*" and "%"), or
// 0 for a malformed class, which accepts nothing.
int element_length(const unsigned char* p, int pn) {
  if (p[0] == '[') {
    int close = 1;
    while (close < pn && p[close] != ']') close++;
    if (close >= pn || close == 1) return 0;
    return close + 1;
  }
  if (p[0] == '\\') return pn >= 2 ? 2 : 1;
  return 1;
}

// Whether the one-byte element of len pattern bytes at p accepts byte b.
bool element_accepts(const unsigned char* p, int len, unsigned char b) {
  switch (p[0]) {
    case '?': return true;
    case '$': return is_dial_char(b);
    case '\\': return b == (len == 2 ? p[1] : 0);
    case '[': {
      // Bounds compare as signed bytes; a range whose high end is not above
      // its low end (a "-" at the end reads the high end as 0) fails.
      const unsigned char* cls = p + 1;
      int cn = len - 2;
      auto at = [&](int k) -> signed char {
        return k < cn ? static_cast<signed char>(cls[k]) : 0;
      };
      signed char sc = static_cast<signed char>(b);
      for (int k = 0; k < cn;) {
        if (at(k + 1) == '-') {
          signed char lo = at(k), hi = at(k + 2);
          if (hi <= lo) return false;
          if (lo <= sc && sc <= hi) return true;
          k += 3;
        } else {
          if (at(k) == sc) return true;
          k += 1;
        }
      }
      return false;
    }
    default: return b == p[0];
  }
}

// One pass over the pattern, keeping the set of subject lengths the pattern
// read so far can match (reach[j] for the first j bytes, all of them between
// lo and hi): each element costs at most one pass over the subject, so a
// match costs at most pattern length times subject length, whatever the
// runs.
bool wildcard(const unsigned char* s, int sn, const unsigned char* p, int pn) {
  constexpr int on_stack = 256;
  unsigned char small[on_stack];
  std::vector<unsigned char> large;
  unsigned char* reach = small;
  if (sn + 1 > on_stack) {
    large.resize(sn + 1);
    reach = large.data();
  }
  reach[0] = 1;
  int lo = 0, hi = 0;
  while (pn > 0) {
    unsigned char c = p[0];
    if (c == '*') {
      if (pn == 1) return true;
      for (int j = lo + 1; j <= sn; j++) reach[j] = 1;
      hi = sn;
      p++, pn--;
      continue;
    }
    if (c == '%') {
      for (int j = lo; j < sn && j <= hi; j++)
        if (reach[j] && is_dial_char(s[j])) {
          reach[j + 1] = 1;
          if (j + 1 > hi) hi = j + 1;
        }
      p++, pn--;
      continue;
    }
    int len = element_length(p, pn);
    if (len == 0) return false;
    // Every reachable length takes one more byte if the element accepts it.
    int top = hi < sn ? hi + 1 : sn;
    int new_lo = -1, new_hi = -1;
    for (int j = top; j > lo; j--) {
      reach[j] = reach[j - 1] && element_accepts(p, len, s[j - 1]);
      if (reach[j]) {
        if (new_hi < 0) new_hi = j;
        new_lo = j;
      }
    }
    reach[lo] = 0;
    if (new_lo < 0) return false;
    lo = new_lo, hi = new_hi;
    p += len, pn -= len;
  }
  return hi == sn && reach[sn];
}

}  // namespace

bool wildcard_match(const str& text, const str& pattern) {
  return wildcard(
      reinterpret_cast<const unsigned char*>(text.data()), text.length(),
      reinterpret_cast<const unsigned char*>(pattern.data()), pattern.length());
}
