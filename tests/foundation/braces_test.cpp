// Placeholders between braces: where they are found, and the plain
// substitution the ring-tone header and the ua-profile answer use.
#include "foundation/braces.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string s(const str& t) { return std::string(t.data(), t.length()); }

TEST(Braces, FindPlaceholderCases) {
  struct row {
    const char* text;
    bool found;
    const char *before, *content, *after;
  } rows[] = {
      {"a{b}c", true, "a", "b", "c"},
      {"{a {b}", true, "{a ", "b", ""},  // the last opening brace counts
      {"x{  MAC \r\n}y", true, "x", "MAC", "y"},
      {"\\{x}", false, "", "", ""},    // escaped opening brace
      {"{x\\}", false, "", "", ""},    // escaped closing brace
      {"\\\\{x}", false, "", "", ""},  // after two backslashes: still escaped
      {"{unclosed", false, "", "", ""},
      {"} {a}", true, "} ", "a", ""},  // a lone closing brace is text
      {"", false, "", "", ""},
  };
  for (const row& r : rows) {
    str before("B"), content("C"), after("A");
    bool found = find_placeholder(str(r.text), before, content, after);
    EXPECT_EQ(found, r.found) << r.text;
    if (!found) {
      EXPECT_EQ(s(before), "B") << r.text;  // untouched
      continue;
    }
    EXPECT_EQ(s(before), r.before) << r.text;
    EXPECT_EQ(s(content), r.content) << r.text;
    EXPECT_EQ(s(after), r.after) << r.text;
  }
}

TEST(Braces, SubstituteLooksUpTheWholeContentLowerCased) {
  std::map<str, str> v;
  v[str("from-uri")] = str("sip:a@b");
  v[str("two words")] = str("both");
  v[str("two")] = str("first only");
  EXPECT_EQ(s(substitute_braces(str("<{FROM-URI}>;x"), v)), "<sip:a@b>;x");
  EXPECT_EQ(s(substitute_braces(str("{two words}"), v)), "both");
  EXPECT_EQ(s(substitute_braces(str("a{unknown}b"), v)), "ab");
  EXPECT_EQ(s(substitute_braces(str("\\{from-uri} {x"), v)), "\\{from-uri} {x");
  EXPECT_EQ(s(substitute_braces(str("plain"), v)), "plain");
}

}  // namespace
