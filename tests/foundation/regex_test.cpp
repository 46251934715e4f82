#include "foundation/regex.h"

#include <gtest/gtest.h>

#include <string>

#include "../support/text.h"
#include "foundation/log.h"

namespace {

struct match_case {
  const char* text;
  const char* pattern;
  bool fold;
  const char* expected;  // "" for no match
};

// Every rule of the engine, including the places where it differs from the
// usual engines (lazy before more pattern, greedy at the end, no re-entry of
// groups, first alternative wins, empty match is no match).
const match_case match_cases[] = {
    {"aaa", "a*a", false, "a"},
    {"aaa", "a+", false, "aaa"},
    {"abc", "b*", false, "b"},  // the start cell and "a" give empty runs
    {"abc", "^", false, ""},
    {"abc", "$", false, ""},
    {"", "^", false, ""},
    {"", "^$", false, ""},
    {"ABC", "[a-c]+", true, "ABC"},
    {"ABC", "[a-c]+", false, ""},
    {"ABC", "abc", true, ""},  // the flag folds classes only
    {"b", "[A-C]", true, "b"},
    {"]", "[]x]", false, "]"},
    {"x", "[]x]", false, "x"},
    {"a", "[]x]", false, ""},
    {"]", "[^]]", false, ""},
    {"a", "[^]]", false, "a"},
    {"-", "[\\-]", false, "-"},    // an escaped "-" is a plain byte
    {"b", "[a\\-c]", false, "b"},  // ... that still forms a range
    {"-", "[a\\-c]", false, ""},
    {"\x80", "[\x01-\x7f]", false, ""},
    {"\xc3", "[\x80-a]", false, "\xc3"},  // bounds compare as signed bytes
    {"b", "[a-\xff]", false, ""},
    {"y", "x{0}y", false, "y"},
    {"x", "x{,2}", false, ""},
    {"xx", "x{,2}", false, "xx"},
    {"xxx", "x{,2}", false, "xx"},
    {"aaaaa", "a{5,2}", false, ""},
    {"aaaa", "a{2,}", false, "aaaa"},
    {"a", "a{2,}", false, ""},
    {"aaaaaaa", "a{2,5}", false, "aaaaa"},
    {"aaaa", "a{3}", false, "aaa"},
    {"xy", "xa{b}y", false, "xy"},  // the quantifier reaches to the first "}"
    {"{2}", "{2}", false, "{2}"},   // no atom before "{": literal
    {"a{", "a{", false, "a{"},      // no "}" later: literal
    {"aa*", "a**", false, "aa*"},   // second "*" is a literal
    {"a)]", "a)]", false, "a)]"},
    {"a[b", "a[b", false, ""},  // unclosed class
    {"a(b", "a(b", false, ""},  // unclosed group
    {"d1", "\\d", false, "d"},  // no class escapes
    {"a.b", "a\\.b", false, "a.b"},
    {"axb", "a\\.b", false, ""},
    {"abc", "a|ab", false, "a"},  // first alternative wins
    {"abc", "ab|a", false, "ab"},
    {"cab", "x|y|a", false, "a"},
    {"a|b", "a\\|b", false, "a|b"},
    {"|", "[|]", false, "|"},
    {"abc", "(x*)", false, ""},  // a group matching nothing fails
    {"xx", "(x*)", false, "xx"},
    {"555@host", "^(.*)@", false, ""},  // the group takes all, never gives back
    {"555@host", ".*@", false, "555@"},
    {"aXbXc", "a.*X", false, "aX"},    // lazy before more pattern
    {"aXbXc", "a.*", false, "aXbXc"},  // greedy at the end
    {"ab", "^(a|ab)$", false, ""},     // no re-entry of the group
    {"ab", "^(a|ab)b", false, "ab"},
    {"x(y", "x([(]|z)y", false, "x(y"},  // parentheses in a class do not nest
    {"a\nb", "a.b", false, "a\nb"},
    {"12", "^.*$", false, "12"},
    {"ba", "^a", false, ""},
    {"ba", "^*a", false, "a"},  // a repeated "^" may match zero times anywhere
    {"ba", "^?a", false, "a"},
    {"ba", "^b|^a", false, "b"},
};

TEST(regex, match_table) {
  for (const auto& c : match_cases) {
    EXPECT_EQ(s(regex_match(str(c.text), str(c.pattern), c.fold)), c.expected)
        << "text '" << c.text << "' pattern '" << c.pattern << "'";
  }
}

TEST(regex, match_result_shares_the_subject) {
  str text("sip:1234@example.com");
  str m = regex_match(text, str("[0-9]+"), false);
  EXPECT_EQ(s(m), "1234");
  EXPECT_EQ(reinterpret_cast<const char*>(m.data()),
            reinterpret_cast<const char*>(text.data()) + 4);
}

struct subst_case {
  const char* subject;
  const char* rule;
  const char* expected;
};

const subst_case subst_cases[] = {
    {"912", "!^9(.*)!\\1!", "12"},
    {"abc", "!b!x!",
     "x"},  // the replacement alone, not the rest of the subject
    {"555@host", "!^(.*)@!\\1!", ""},
    {"555@host", "!^([0-9]*)@!\\1!", "555"},
    {"a1", "[0-9]", "1"},  // no second delimited word: the match itself
    {"x!abc!y", "!abc!", "!abc!"},  // ... and the whole rule is the pattern
    {"ab", "!(a)|(b)!\\1\\2!", "a"},
    {"abc", "!([a-c])*!\\3\\2\\1!",
     "cba"},  // a repeated group takes a new number each time
    {"abc", "!a*(b)(c)!\\1\\2\\3\\4!",
     "bcbc"},                     // the successful trial records first
    {"ab", "!(a)x|b!\\1!", "a"},  // slots survive a failed start position
    {"a", "!ab*!x!", ""},         // quick rejection on the literal prefix
    {"y", "!x{0}y!z!", ""},
    {"ABC", "!^[a-c]+$!ok!i", "ok"},
    {"ABC", "!^[a-c]+$!ok!", ""},
    {"ABC", "!^[a-c]+$!ok!xiy", "ok"},  // "i" anywhere in the flags
    {"abc", "!!abc!!x!!", "x"},         // runs of delimiters separate like one
    {"abc", "!abc!!i", "i"},            // so the replacement cannot be empty
    {"123", "!^(.*)$!\\1\\q\\0!", "123q0"},
    {"123", "!^(.*)$!\\5!", ""},  // an empty slot builds an empty result
    {"", "", ""},
    {"abc", "", ""},
    {"+4930123", "/^\\+49(.*)/0\\1/", "030123"},
    {"0301234@pbx.local", "!^0([1-9][0-9]*)@.*!+49\\1!", "+49301234"},
};

TEST(regex, substitute_table) {
  for (const auto& c : subst_cases) {
    EXPECT_EQ(s(regex_substitute(str(c.subject), str(c.rule))), c.expected)
        << "subject '" << c.subject << "' rule '" << c.rule << "'";
  }
}

TEST(regex, substitute_with_variables) {
  regex_variables vars;
  vars['r'] = str("gw");
  vars['0'] = str("zero");
  EXPECT_EQ(s(regex_substitute_with(str("123"), str("!^(.*)$!\\1@\\r!"), vars)),
            "123@gw");
  EXPECT_EQ(s(regex_substitute_with(str("123"), str("!^(.*)$!\\q!"), vars)),
            "q");
  // "\0" is not a group: it goes to the table like any other byte.
  EXPECT_EQ(s(regex_substitute_with(str("123"), str("!^(.*)$!\\0!"), vars)),
            "zero");
  EXPECT_EQ(s(regex_substitute(str("123"), str("!^(.*)$!\\0!"))), "0");
}

TEST(regex, trailing_backslash_of_replacement_is_kept) {
  EXPECT_EQ(s(regex_substitute(str("12"), str("/1/x\\"))), "x\\");
}

TEST(regex, enum_domain) {
  struct {
    const char* number;
    const char* suffix;
    const char* expected;
  } cases[] = {
      {"+1-770-555-1212", "e164.arpa",
       "2.1.2.1.5.5.5.0.7.7.1.e164.arpa"},  // RFC 6116 section 2.4
      {"+12-34", "x", "4.3.2.1.x"},
      {"1+2", "x", "2.1.x"},
      {"(030) 123", "e164.arpa", "3.2.1.0.3.0.e164.arpa"},
      {"12a", "e164.arpa", ""},
      {"Z", "e164.arpa", ""},
      {"", "e164.arpa", "e164.arpa"},
      {"+-", "x", "x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(s(enum_domain(str(c.number), str(c.suffix))), c.expected)
        << c.number;
}

// Nested and consecutive repetitions grow quickly; the work limit turns a
// crafted input into a quick "no match" instead of a stuck thread.
TEST(regex, crafted_input_is_bounded) {
  log_reset_state();
  log_up = true;
  set_log_level(9);
  std::string subject(60, 'a');
  subject += 'b';
  str pattern("a*a*a*a*a*a*a*a*a*a*c");
  EXPECT_EQ(s(regex_match(str(subject.c_str()), pattern, false)), "");
  log_mutex.lock();
  ASSERT_EQ(log_entries.size(), 1u);
  EXPECT_EQ(
      s(log_entries.front().text),
      "Regular expression a*a*a*a*a*a*a*a*a*a*c: work limit reached, no match");
  log_mutex.unlock();
  log_reset_state();
  std::string deep;
  for (int i = 0; i < 5000; i++) deep += '(';
  deep += 'a';
  for (int i = 0; i < 5000; i++) deep += ')';
  EXPECT_EQ(s(regex_match(str("a"), str(deep.c_str()), false)), "");
}

TEST(regex, ordinary_dial_plan_entries_stay_within_the_limit) {
  // A long but plain subject and a typical rewrite.
  std::string subject(64, '5');
  subject += "@pbx.example.com";
  EXPECT_EQ(
      s(regex_substitute(str(subject.c_str()), str("!^([0-9]+)@(.*)$!\\1!"))),
      std::string(64, '5'));
}

}  // namespace
