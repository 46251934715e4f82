// The text scanners and number texts checked against small reference models
// over every short input of a few interesting bytes.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/str.h"

namespace {

std::string text(const str& s) { return std::string(s.data(), s.length()); }

// Every string of length 0..max_len over the given bytes.
std::vector<std::string> all_strings(const std::string& alphabet, int max_len) {
  std::vector<std::string> out{""};
  size_t from = 0;
  for (int len = 1; len <= max_len; len++) {
    size_t to = out.size();
    for (size_t i = from; i < to; i++)
      for (char c : alphabet) out.push_back(out[i] + c);
    from = to;
  }
  return out;
}

// The line-end scan as a transition table: states 0 plain, 1 after CR, 2
// after LF, 3 after CRLF, 4 after LFCR; byte classes CR, LF, blank (space
// or tab), other. Each entry is the new state and whether a line end is
// counted when this byte is seen.
struct step {
  int next;
  bool counted;
};
const step folding_on[5][4] = {
    // CR       LF          blank       other
    {{1, false}, {2, false}, {0, false}, {0, false}},  // 0
    {{1, true}, {3, false}, {0, true}, {0, true}},     // 1
    {{4, false}, {2, true}, {0, true}, {0, true}},     // 2
    {{1, true}, {2, true}, {0, false}, {0, true}},  // 3: CRLF + blank continues
    {{1, true}, {2, true}, {0, true}, {0, true}},   // 4
};

int byte_class(char c) {
  return c == '\r' ? 0 : c == '\n' ? 1 : (c == ' ' || c == '\t') ? 2 : 3;
}

int model_skip_lines(const std::string& s, int n, bool folding) {
  if (n <= 0) return 0;
  int state = 0;
  for (size_t i = 0; i < s.size(); i++) {
    int k = byte_class(s[i]);
    step st = folding_on[state][k];
    if (state == 3 && !folding && k == 2) st = {0, true};
    if (st.counted && --n == 0) return int(i);
    state = st.next;
  }
  return int(s.size());
}

TEST(StrModel, SkipLinesFollowsTheStateTable) {
  for (const std::string& s : all_strings("\r\n a\t", 6)) {
    str v(s.data(), int(s.size()));
    for (bool folding : {false, true})
      for (int n = 0; n <= 4; n++)
        ASSERT_EQ(v.skip_lines(n, folding), model_skip_lines(s, n, folding))
            << "n=" << n << " folding=" << folding << " text of " << s.size()
            << " bytes";
  }
}

// line n is [skip_lines(n), line_end(n)); pop_line hands out line 0 and
// leaves the text from skip_lines(1) on, or everything less trailing CR LF.
TEST(StrModel, LinesAndPopLineAgreeWithTheScan) {
  for (const std::string& s : all_strings("\r\n a", 6)) {
    str v(s.data(), int(s.size()));
    for (int n = 0; n <= 3; n++) {
      int from = model_skip_lines(s, n, true),
          to = model_skip_lines(s, n + 1, true);
      while (to > 0 && (s[to - 1] == '\r' || s[to - 1] == '\n')) to--;
      std::string want =
          from < int(s.size()) && to > from ? s.substr(from, to - from) : "";
      ASSERT_EQ(text(v.line(n)), want) << "line " << n;
    }
    // Popping every line reads the text line by line and ends empty.
    str rest = v;
    std::string left = s;
    for (int guard = 0; !rest.empty() && guard < 10; guard++) {
      int next = model_skip_lines(left, 1, true);
      std::string want;
      if (next >= int(left.size())) {
        want = left;
        while (!want.empty() && (want.back() == '\r' || want.back() == '\n'))
          want.pop_back();
        left.clear();
      } else {
        int e = next;
        while (e > 0 && (left[e - 1] == '\r' || left[e - 1] == '\n')) e--;
        want = left.substr(0, e);
        left = left.substr(next);
      }
      ASSERT_EQ(text(rest.pop_line()), want);
      ASSERT_EQ(text(rest), left);
    }
    ASSERT_TRUE(rest.empty());
    EXPECT_EQ(text(v), s);  // popping a copy leaves the original alone
  }
}

// Pieces are the maximal runs of non-separator bytes.
std::vector<std::pair<int, int>> runs(const std::string& s,
                                      const std::string& seps) {
  std::vector<std::pair<int, int>> out;
  int i = 0, n = int(s.size());
  while (i < n) {
    while (i < n && seps.find(s[i]) != std::string::npos) i++;
    if (i >= n) break;
    int b = i;
    while (i < n && seps.find(s[i]) == std::string::npos) i++;
    out.push_back({b, i});
  }
  return out;
}

TEST(StrModel, WordsAndFieldsArePiecesBetweenSeparatorRuns) {
  str set(" ,");
  for (const std::string& s : all_strings(" ,a\r\n", 6)) {
    str v(s.data(), int(s.size()));
    auto words = runs(s, " ,");
    auto fields = runs(s, ",");
    for (int n = 0; n <= 3; n++) {
      std::string w, wf, f, fr;
      if (n < int(words.size())) {
        w = s.substr(words[n].first, words[n].second - words[n].first);
        wf = s.substr(words[n].first);
      }
      if (n < int(fields.size())) {
        fr = s.substr(fields[n].first);
        f = fr.substr(0, fr.find_first_of(",\r\n"));
      }
      ASSERT_EQ(text(v.word(n, set)), w) << n;
      ASSERT_EQ(text(v.words_from(n, set)), wf) << n;
      ASSERT_EQ(text(v.field(n, ',')), f) << n;
      ASSERT_EQ(text(v.field_rest(n, ',')), fr) << n;
    }
  }
}

// Decimal text: at least `min` digits when min (less one for a minus sign)
// is 1 to 10; no leading zeros otherwise.
std::string model_decimal(long long value, int min) {
  bool negative = value < 0;
  unsigned long long magnitude =
      negative ? 0ULL - (unsigned long long)value : (unsigned long long)value;
  int m = negative ? min - 1 : min;
  char digits[32];
  snprintf(digits, sizeof digits, "%0*llu", (m >= 1 && m <= 10) ? m : 1,
           magnitude);
  return (negative ? "-" : "") + std::string(digits);
}

TEST(StrModel, DecimalTextOfEveryMinimum) {
  const long long values[] = {
      0,          1,           -1,      9,       -9,         10,    99,
      999,        9999,        -9999,   10000,   -10000,     12345, 99999999,
      1000000000, -1000000000, INT_MAX, INT_MIN, INT_MIN + 1};
  for (long long v : values)
    for (int min = -2; min <= 13; min++)
      EXPECT_EQ(text(str(int(v), min)), model_decimal(v, min))
          << v << "," << min;
  const unsigned uvalues[] = {0u, 7u, 9999u, 10000u, 2147483648u, 4294967295u};
  for (unsigned v : uvalues)
    for (int min = -1; min <= 12; min++)
      EXPECT_EQ(text(str(v, min)), model_decimal((long long)v, min))
          << v << "," << min;
  // The formatter's "%0<width>d" is the same text.
  EXPECT_EQ(text(str::format("%010d|%011d|%05d|%3d", -1, 5, -42, -3)),
            "-000000001|5|-0042| -3");
}

TEST(StrModel, HexNumberOfEveryWidth) {
  const unsigned values[] = {0u,      1u,       0xAu,        0xFFu,
                             0x1000u, 0x12345u, 0x80000000u, 0xFFFFFFFFu};
  for (unsigned v : values) {
    char all[16];
    snprintf(all, sizeof all, "%X", v);
    char padded[16];
    snprintf(padded, sizeof padded, "%08X", v);
    for (int w = -1; w <= 10; w++) {
      std::string want =
          (w >= 1 && w <= 8) ? std::string(padded + 8 - w) : std::string(all);
      EXPECT_EQ(text(str::hex_number(v, w)), want) << v << " width " << w;
    }
    // "%x" is exactly four digits of the low 16 bits, whatever the sign.
    EXPECT_EQ(text(str::format("%x", int(v))), std::string(padded + 4)) << v;
  }
}

// to_int wraps like unsigned 32-bit arithmetic, and to_unsigned reads the
// same digits without a sign step.
TEST(StrModel, ToIntWrapsAround) {
  struct {
    const char* in;
    int value;
  } cases[] = {{"2147483648", INT_MIN},
               {"-2147483648", INT_MIN},
               {"-2147483649", INT_MAX},
               {"99999999999", int(99999999999LL & 0xFFFFFFFF)},
               {" \t 12", 12},
               {"\n12", 0},
               {"++1", 0}};
  for (auto& c : cases) EXPECT_EQ(str(c.in).to_int(), c.value) << c.in;
  EXPECT_EQ(str("4294967297").to_unsigned(), 1u);
  EXPECT_EQ(str(" +7x").to_unsigned(), 7u);
}

// Emptiness is the length alone: a handle that holds a block of 0 bytes is
// equal to str::null, to "" and to the null text, in both directions.
TEST(StrModel, EmptyWithBlockEqualsNull) {
  str e;
  e.grow(0);
  ASSERT_NE(e.block, nullptr);
  EXPECT_TRUE(e == str::null);
  EXPECT_TRUE(str::null == e);
  EXPECT_TRUE(e == "");
  EXPECT_TRUE(e == static_cast<const char*>(nullptr));
  EXPECT_TRUE(e.equals_nocase(str::null));
  EXPECT_FALSE(e < str::null);
  EXPECT_TRUE(e < str("a"));
  EXPECT_FALSE(e == str("a"));
  EXPECT_STREQ(e.c_str(), "");
}

// The header functions, rebuilt from the line, field and trim operations
// they are defined by: every line (folding on) is tried in order; its name
// is field 0 trimmed; the value follows field 0 and one separator byte.
TEST(StrModel, HeadersAgreeWithLinesFieldsAndTrim) {
  const str set(" ");
  const str name("a"), name2("aa");
  for (const std::string& s : all_strings("aA: \r\n", 6)) {
    str v(s.data(), int(s.size()));
    std::string want_line, want_value, want_line2;
    bool found = false, found2 = false;
    std::string set_result;
    int insert_at = -1;
    bool replaced = false;
    for (int n = 0; v.skip_lines(n, true) < v.length(); n++) {
      str line = v.line(n);
      str field0 = line.field(0, ':');
      str trimmed = trim(field0, set);
      if (!found && trimmed.equals_nocase(name)) {
        found = true;
        want_line = text(line);
        int after = field0.start - line.start + field0.length() + 1;
        want_value = text(trim(line.substr(after), set));
      }
      if (!found2 &&
          (trimmed.equals_nocase(name) || trimmed.equals_nocase(name2))) {
        found2 = true;
        want_line2 = text(line);
      }
      if (!replaced && field0.equals_nocase(name)) {
        replaced = true;
        int from = v.skip_lines(n, true), to = v.skip_lines(n + 1, true);
        set_result =
            s.substr(0, from) + text(field0) + ":=v\r\n" + s.substr(to);
      }
      if (line.empty() && insert_at < 0) insert_at = v.skip_lines(n, true);
    }
    if (!replaced) {
      int at = insert_at >= 0 ? insert_at : int(s.size());
      set_result = s.substr(0, at) + "a:=v\r\n" + s.substr(at);
    }
    ASSERT_EQ(text(v.header_line(name, ':', set)), want_line);
    ASSERT_EQ(text(v.header_value(name, ':', set)), want_value);
    ASSERT_EQ(text(v.header_line(str("A"), name2, ':', set)), want_line2);
    ASSERT_EQ(text(v.set_header(name, str("v"), ':', str("="))), set_result);
  }
}

}  // namespace
