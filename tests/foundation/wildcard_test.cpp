#include "foundation/wildcard.h"

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "foundation/str.h"

namespace {

bool wm(const std::string& subject, const std::string& pattern) {
  return wildcard_match(str(subject.data(), static_cast<int>(subject.size())),
                        str(pattern.data(), static_cast<int>(pattern.size())));
}

struct wild_case {
  const char* pattern;
  const char* subject;
  bool expected;
};

const wild_case cases[] = {
    {"", "", true},
    {"", "a", false},
    {"*", "", true},
    {"*", "anything at all", true},
    {"1$$", "123", true},
    {"1$$", "1#*", true},
    {"1$$", "12", false},
    {"1$$", "12a", false},
    {"$", "-", true},
    {"$", "a", false},
    {"%", "", true},
    {"%", "123", true},
    {"%", "+49-30", true},
    {"%", "*#", true},
    {"%", "12a", false},
    {"%a", "12a", true},
    {"%a", "1x2a", false},  // the run stops at the first non-dial byte
    {"1%9", "1239", true},
    {"4?", "42", true},
    {"4?", "4", false},
    {"4?", "423", false},
    {"[1-3]0", "20", true},
    {"[1-3]0", "40", false},
    {"[3-1]0", "20", false},  // descending range
    {"[1-1]0", "10", false},  // hi must be above lo
    {"[]", "]", false},       // empty class
    {"[abc", "a", false},     // unclosed class
    {"[a-]", "a", false},     // "-" at the end reads hi as 0
    {"[-a]", "-", true},
    {"[^a]", "^", true},  // no negation: "^" and "!" are members
    {"[!a]", "b", false},
    {"[ab]", "", false},
    {"\\*1", "*1", true},
    {"\\*1", "x1", false},
    {"*1", "*1", true},
    {"*1", "x1", true},
    {"Abc", "abc", false},
    {"a*b*c", "aXXbYYc", true},
    {"a*b*c", "aXXbYY", false},
    {"\\", "", false},
    {"ab\\", "ab", false},
};

TEST(wildcard, table) {
  for (const auto& c : cases)
    EXPECT_EQ(wm(c.subject, c.pattern), c.expected)
        << "pattern '" << c.pattern << "' subject '" << c.subject << "'";
}

TEST(wildcard, signed_byte_ranges) {
  // Bounds compare as signed bytes: 0x80 lies below "a", 0xff is below 0.
  EXPECT_TRUE(wm("\xc3", "[\x80-a]"));
  EXPECT_TRUE(wm("5", "[\x80-a]"));
  EXPECT_FALSE(wm("b", "[a-\xff]"));
}

// Patterns inside the common subset ("*", "?", classes with ascending ranges,
// no negation, no unclosed "[") must agree with the C library's fnmatch.
std::string random_pattern(std::mt19937& rng) {
  static const char plain[] = "0123456789abc-]";
  static const char member[] = "0123456789abc";
  std::string p;
  int n = rng() % 8;
  for (int i = 0; i < n; i++) {
    switch (rng() % 6) {
      case 0: p += '*'; break;
      case 1: p += '?'; break;
      case 2: {
        p += '[';
        int m = 1 + rng() % 3;
        for (int k = 0; k < m; k++) {
          if (rng() % 2) {
            char lo = member[rng() % 12];
            char hi = static_cast<char>(lo + 1 + rng() % 3);
            if (hi > 'c' || (lo <= '9' && hi > '9')) hi = lo + 1;
            if (lo == '9') hi = 'a';
            p += lo;
            p += '-';
            p += hi;
          } else {
            p += member[rng() % 13];
          }
        }
        p += ']';
        break;
      }
      default: p += plain[rng() % 15];
    }
  }
  return p;
}

std::string random_subject(std::mt19937& rng) {
  static const char bytes[] = "0123456789abc-]*?[";
  std::string s;
  int n = rng() % 7;
  for (int i = 0; i < n; i++) s += bytes[rng() % 18];
  return s;
}

TEST(wildcard, agrees_with_fnmatch) {
  std::mt19937 rng(20261226);
  int matched = 0;
  for (int i = 0; i < 20000; i++) {
    std::string p = random_pattern(rng);
    std::string s = i % 3 == 0 ? p : random_subject(rng);
    if (i % 3 == 0) {
      // Mutate a copy of the pattern into a subject that often matches.
      for (char& c : s) {
        if (c == '*' || c == '?' || c == '[' || c == ']') c = "0a1b"[rng() % 4];
      }
    }
    bool want = fnmatch(p.c_str(), s.c_str(), 0) == 0;
    ASSERT_EQ(wm(s, p), want) << "pattern '" << p << "' subject '" << s << "'";
    matched += want;
  }
  EXPECT_GT(matched, 1000);  // the run exercised matches, not only failures
}

TEST(wildcard, runs_against_long_subjects) {
  std::string a(10000, 'a'), ones(60000, '1');
  struct long_case {
    std::string pattern;
    std::string subject;
    bool expected;
  } cases[] = {
      {std::string(30, '*') + "x", a, false},
      {std::string(30, '*') + "x", a + "x", true},
      {"*1*2", ones, false},
      {"*1*2", ones + "2", true},
      {std::string(20, '%') + "#", ones, false},
      {std::string(20, '%') + "#", ones + "#", true},
      {"%*%?%$%a", ones + "9a", true},
      {"*a*a*a*a*a*b", a, false},
      {std::string(10000, '?'), a, true},
      {std::string(10001, '?'), a, false},
      {"*[b-c]*", a + "c" + a, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wm(c.subject, c.pattern), c.expected)
        << "pattern '" << c.pattern.substr(0, 40) << "' subject of "
        << c.subject.size() << " bytes";
}

// The plain definition, one split at a time (exponential, for small texts).
bool by_definition(const char* s, int sn, const char* p, int pn) {
  auto dial = [](char c) {
    return (c >= '0' && c <= '9') || c == '#' || c == '*' || c == '+' ||
           c == '-';
  };
  if (pn == 0) return sn == 0;
  if (p[0] == '*') {
    for (int i = 0; i <= sn; i++)
      if (by_definition(s + i, sn - i, p + 1, pn - 1)) return true;
    return false;
  }
  if (p[0] == '%') {
    for (int i = 0;; i++) {
      if (by_definition(s + i, sn - i, p + 1, pn - 1)) return true;
      if (i >= sn || !dial(s[i])) return false;
    }
  }
  if (sn == 0) return false;
  int used = 1;
  bool ok;
  if (p[0] == '?') {
    ok = true;
  } else if (p[0] == '$') {
    ok = dial(s[0]);
  } else if (p[0] == '\\') {
    ok = s[0] == (pn > 1 ? p[1] : 0);
    used = pn > 1 ? 2 : 1;
  } else if (p[0] == '[') {
    int close = 1;
    while (close < pn && p[close] != ']') close++;
    if (close >= pn || close == 1) return false;
    ok = false;
    for (int k = 1; k < close && !ok;) {
      if (k + 1 < close && p[k + 1] == '-') {
        signed char lo = p[k], hi = k + 2 < close ? p[k + 2] : 0;
        if (hi <= lo) return false;
        ok = lo <= s[0] && s[0] <= hi;
        k += 3;
      } else {
        ok = p[k] == s[0];
        k++;
      }
    }
    used = close + 1;
  } else {
    ok = p[0] == s[0];
  }
  return ok && by_definition(s + 1, sn - 1, p + used, pn - used);
}

TEST(wildcard, agrees_with_the_definition) {
  // Every wildcard byte, dial and plain bytes, malformed classes included.
  static const char pattern_bytes[] = "**%%$?[]-\\1#a";
  static const char subject_bytes[] = "1#a-*b";
  std::mt19937 rng(20261228);
  for (int i = 0; i < 20000; i++) {
    std::string p, s;
    for (int k = rng() % 9; k > 0; k--) p += pattern_bytes[rng() % 13];
    for (int k = rng() % 8; k > 0; k--) s += subject_bytes[rng() % 6];
    ASSERT_EQ(wm(s, p),
              by_definition(s.data(), int(s.size()), p.data(), int(p.size())))
        << "pattern '" << p << "' subject '" << s << "'";
  }
}

}  // namespace
