// str::wildcard_match: the wildcard patterns of account number and name lists.
//   "?"  one byte            "*"  any run of bytes
//   "$"  one dial character  "%"  any run of dial characters
//   "[...]" one byte of the class (ranges, no negation)
//   "\c" the byte c          anything else: that byte (case-sensitive)
// Dial characters are "0" to "9", "#", "*", "+" and "-". The whole subject must
// match the whole pattern; a malformed pattern simply does not match.
#include "foundation/str.h"

namespace {

bool is_dial_char(unsigned char c) {
  return (c >= '0' && c <= '9') || c == '#' || c == '*' || c == '+' || c == '-';
}

bool wildcard(const unsigned char* s, int sn, const unsigned char* p, int pn) {
  for (;;) {
    if (pn <= 0) return sn == 0;
    unsigned char c = p[0];
    switch (c) {
      case '*':
        if (pn == 1) return true;
        for (int i = 0; i <= sn; i++)
          if (wildcard(s + i, sn - i, p + 1, pn - 1)) return true;
        return false;
      case '%':
        for (int i = 0;; i++) {
          if (wildcard(s + i, sn - i, p + 1, pn - 1)) return true;
          if (i >= sn || !is_dial_char(s[i])) return false;
        }
      case '[': {
        int close = 1;
        while (close < pn && p[close] != ']') close++;
        if (close >= pn || close == 1) return false;
        if (sn == 0) return false;
        const unsigned char* cls = p + 1;
        int cn = close - 1;
        auto at = [&](int k) -> signed char {
          return k < cn ? static_cast<signed char>(cls[k]) : 0;
        };
        signed char sc = static_cast<signed char>(s[0]);
        bool member = false;
        for (int k = 0; k < cn && !member;) {
          if (at(k + 1) == '-') {
            signed char lo = at(k), hi = at(k + 2);
            if (hi <= lo) return false;
            member = lo <= sc && sc <= hi;
            k += 3;
          } else {
            member = at(k) == sc;
            k += 1;
          }
        }
        if (!member) return false;
        s++, sn--;
        p += close + 1, pn -= close + 1;
        continue;
      }
      case '?':
        if (sn == 0) return false;
        break;
      case '$':
        if (sn == 0 || !is_dial_char(s[0])) return false;
        break;
      case '\\': {
        unsigned char b = pn >= 2 ? p[1] : 0;
        if (sn == 0 || s[0] != b) return false;
        s++, sn--;
        p += pn >= 2 ? 2 : 1, pn -= pn >= 2 ? 2 : 1;
        continue;
      }
      default:
        if (sn == 0 || s[0] != c) return false;
        break;
    }
    s++, sn--;
    p++, pn--;
  }
}

}  // namespace

bool str::wildcard_match(const str& pattern) const {
  return wildcard(reinterpret_cast<const unsigned char*>(data()), length(),
                  reinterpret_cast<const unsigned char*>(pattern.data()),
                  pattern.length());
}
