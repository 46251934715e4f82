// Text operations on str.
#include <gtest/gtest.h>

#include "foundation/str.h"

namespace {

std::string text(const str& s) { return std::string(s.data(), s.length()); }

TEST(StrText, Substrings) {
  str s("abcdef");
  EXPECT_EQ(text(s.substr(-2, 5)), "abc");
  EXPECT_EQ(text(s.substr(2, -1)), "cdef");
  EXPECT_EQ(text(s.substr(2, 100)), "cdef");
  EXPECT_EQ(s.substr(6, 1).block, nullptr);
  EXPECT_EQ(s.substr(1, 0).block, nullptr);
  EXPECT_EQ(text(s.substr(-3)), "abcdef");
  EXPECT_EQ(text(s.substr(4)), "ef");
  EXPECT_TRUE(s.substr(6).empty());
  EXPECT_EQ(text(s.left(-1)), "abcdef");
  EXPECT_EQ(text(s.left(2)), "ab");
  EXPECT_EQ(text(str("abc").right(10)), "abc");
  EXPECT_EQ(text(s.right(2)), "ef");
  EXPECT_TRUE(s.right(-1).empty());
  str sub = s.substr(1, 3);
  EXPECT_EQ(sub.block, s.block);
  EXPECT_EQ(text(sub.substr(1, 1)), "c");
}

TEST(StrText, Find) {
  EXPECT_EQ(str("abc").find(""), 0);
  EXPECT_EQ(str().find("x"), -1);
  EXPECT_EQ(str().find(""), -1);
  EXPECT_EQ(str("abcbc").find("bc"), 1);
  EXPECT_EQ(str("abc").find("abcd"), -1);
  EXPECT_EQ(str("xxabc").substr(2).find("c"), 2);
  EXPECT_TRUE(str("abc").contains('b'));
  EXPECT_FALSE(str("abc").contains('d'));
  EXPECT_TRUE(str::contains('\t', str::lws));
}

TEST(StrText, EqualsNocase) {
  EXPECT_TRUE(str("ALERTING").equals_nocase("alerting"));
  EXPECT_TRUE(str("ALERTING").equals_nocase(str("aLeRtInG")));
  EXPECT_FALSE(str("abc").equals_nocase("abcd"));
  EXPECT_TRUE(str().equals_nocase(str()));
  EXPECT_FALSE(str("a").equals_nocase(str()));
  EXPECT_FALSE(str().equals_nocase("a"));
  // Like strncasecmp, a 0 byte that both hold at one position ends it.
  str a("ab"), b("ab");
  a += char(0);
  a += 'x';
  b += char(0);
  b += 'y';
  EXPECT_TRUE(a.equals_nocase(b));
}

TEST(StrText, Numbers) {
  struct {
    const char* in;
    int value;
  } ints[] = {{"  +42x", 42},
              {"-", 0},
              {"\t-7", -7},
              {"-+7", 0},
              {"+-7", -7},
              {"", 0},
              {"2147483647", 2147483647},
              {"4294967295", -1},
              {"4294967296", 0},
              {"12 3", 12}};
  for (auto& c : ints) EXPECT_EQ(str(c.in).to_int(), c.value) << c.in;
  EXPECT_EQ(str("+4294967295").to_unsigned(), 4294967295u);
  EXPECT_EQ(str("-5").to_unsigned(), 0u);
  struct {
    const char* in;
    bool number;
  } nums[] = {{" -12 ", true}, {"1 2", false},  {"+5", false},
              {"12-", false},  {"", false},     {"-", false},
              {"007", true},   {"\t3\t", true}, {"- 3", false}};
  for (auto& c : nums) EXPECT_EQ(str(c.in).is_number(), c.number) << c.in;
}

TEST(StrText, BigEndianAndHex) {
  str b;
  b += char(0);
  b += char(0x12);
  b += char(0x34);
  EXPECT_EQ(b.get_u16_be(1), 0x1234);
  EXPECT_EQ(b.get_u16_be(2), 0);
  EXPECT_EQ(b.get_u16_be(-1), 0);
  EXPECT_EQ(text(str::hex_number(0, 0)), "0");
  EXPECT_EQ(text(str::hex_number(0x1A2B, 0)), "1A2B");
  EXPECT_EQ(text(str::hex_number(0x12345, 4)), "2345");
  EXPECT_EQ(text(str::hex_number(0xA, 3)), "00A");
  EXPECT_EQ(text(str::hex_number(0xFFFFFFFF, 0)), "FFFFFFFF");
  EXPECT_EQ(text(str::hex_number(5, 9)), "5");
}

TEST(StrText, WordsAndFields) {
  str set(" ,");
  str s("  alpha, beta  gamma");
  EXPECT_EQ(text(s.word(0, set)), "alpha");
  EXPECT_EQ(text(s.word(1, set)), "beta");
  EXPECT_EQ(text(s.word(2, set)), "gamma");
  EXPECT_TRUE(s.word(3, set).empty());
  EXPECT_EQ(text(str("a b c").words_from(1, " ")), "b c");
  EXPECT_EQ(text(str("a b c  ").words_from(2, " ")), "c  ");
  EXPECT_EQ(s.word(1, set).block, s.block);
  EXPECT_EQ(text(str("Via: x").field(0, ':')), "Via");
  EXPECT_EQ(text(str("a;;b").field(1, ';')), "b");
  EXPECT_EQ(text(str("abc\r\ndef").field(0, ' ')), "abc");
  // Skipping runs across line ends; the piece itself stops at one.
  EXPECT_EQ(text(str("a\r\nb c\r\nd").field(1, ' ')), "c");
  EXPECT_EQ(text(str("k=v;x=y").field_rest(1, ';')), "x=y");
  EXPECT_TRUE(str("").field(0, ' ').empty());
  EXPECT_TRUE(str("   ").field(0, ' ').empty());
}

TEST(StrText, LineScan) {
  struct {
    const char* in;
    int n;
    bool fold;
    int pos;
  } cases[] = {
      {"a\n\rb", 1, false, 3},  // LFCR is one line end
      {"a\r\nb", 1, false, 3},  // CRLF
      {"a\r\rb", 1, false, 2},  // CR CR: two line ends
      {"a\n\nb", 2, false, 3},
      {"a\r\n b\r\nc", 1, true, 7},  // CRLF + space continues the line
      {"a\r\n b\r\nc", 1, false, 3},
      {"a\n b", 1, true, 2},     // only CRLF folds
      {"abc\r\n", 1, false, 5},  // last line end: end of text
      {"abc", 1, false, 3},
      {"abc", 0, false, 0},
  };
  for (auto& c : cases)
    EXPECT_EQ(str(c.in).skip_lines(c.n, c.fold), c.pos) << c.in << " " << c.n;
  EXPECT_EQ(str("ab\r\ncd\r\n").line_end(0, true), 2);
  EXPECT_EQ(str("ab\r\ncd\r\n").line_end(1, true), 6);
  EXPECT_EQ(text(str("a\r\nb\r\nc").line(1)), "b");
  EXPECT_EQ(text(str("a\r\n b\r\nc").line(0)), "a\r\n b");
  EXPECT_TRUE(str("a\r\nb").line(5).empty());
}

TEST(StrText, PopLine) {
  str s("a\r\nb\nc");
  EXPECT_EQ(text(s.pop_line()), "a");
  EXPECT_EQ(text(s.pop_line()), "b");
  EXPECT_EQ(text(s.pop_line()), "c");
  EXPECT_TRUE(s.empty());
  str t("abc\r\n");
  EXPECT_EQ(text(t.pop_line()), "abc");
  EXPECT_TRUE(t.empty());
  str folded("X: 1\r\n 2\r\nY: 3");
  EXPECT_EQ(text(folded.pop_line()), "X: 1\r\n 2");
  EXPECT_EQ(text(folded), "Y: 3");
  str blank("\r\n\r\nz");
  EXPECT_EQ(text(blank.pop_line()), "");
  EXPECT_EQ(text(blank.pop_line()), "");
  EXPECT_EQ(text(blank.pop_line()), "z");
}

TEST(StrText, Headers) {
  str h("Content-Type: text/plain\r\nContent-Length: 5\r\n");
  EXPECT_EQ(text(h.header_value("content-length", ':', str::lws)), "5");
  EXPECT_EQ(text(h.header_value("content-type", ':', str::lws)), "text/plain");
  EXPECT_TRUE(h.header_value("via", ':', str::lws).empty());
  EXPECT_EQ(text(h.header_line("CONTENT-LENGTH", ':', str::lws)),
            "Content-Length: 5");
  str folded("Subject: first\r\n second\r\nTo: x\r\n");
  EXPECT_EQ(text(folded.header_value("subject", ':', str::lws)),
            "first\r\n second");
  str after_blank("A: 1\r\n\r\nB: 2\r\n");
  EXPECT_EQ(text(after_blank.header_value("b", ':', str::lws)), "2");
  str compact("l: 12\r\n");
  EXPECT_EQ(text(compact.header_value("Content-Length", "l", ':', str::lws)),
            "12");
  EXPECT_TRUE(str("Empty:\r\n").header_value("empty", ':', str::lws).empty());
  EXPECT_EQ(
      text(str("  Spaced  : v \r\n").header_value("spaced", ':', str::lws)),
      "v");
}

TEST(StrText, SetHeader) {
  str h("Via: a\r\nCONTENT-length: 5\r\n\r\nbody");
  EXPECT_EQ(text(h.set_header("Content-Length", "7", ':', " ")),
            "Via: a\r\nCONTENT-length: 7\r\n\r\nbody");
  EXPECT_EQ(text(h.set_header("To", "x", ':', " ")),
            "Via: a\r\nCONTENT-length: 5\r\nTo: x\r\n\r\nbody");
  EXPECT_EQ(text(str("A: 1\r\n").set_header("B", "2", ':', " ")),
            "A: 1\r\nB: 2\r\n");
  EXPECT_EQ(
      text(str("l: 1\r\n").set_header("Content-Length", "l", "9", ':', "")),
      "l:9\r\n");
  EXPECT_EQ(text(str("X: 1\r\n 2\r\nY: 3\r\n").set_header("x", "0", ':', " ")),
            "X: 0\r\nY: 3\r\n");
}

TEST(StrText, TrimAndCase) {
  EXPECT_EQ(text(trim(str(" \tx\r\n"), str::lws)), "x");
  str blanks("   ");
  EXPECT_EQ(trim(blanks, str::lws).block, nullptr);
  EXPECT_EQ(text(trim(str("xxaxx"), 'x')), "a");
  EXPECT_EQ(text(trim_left(str("xxaxx"), 'x')), "axx");
  EXPECT_EQ(text(trim_right(str("xxaxx"), 'x')), "xxa");
  EXPECT_EQ(text(trim_left(str("  a "), str::lws)), "a ");
  EXPECT_EQ(text(trim_right(str("  a "), str::lws)), "  a");
  EXPECT_EQ(text(trim(str(" a "), str())), " a ");
  str s("sip:alice");
  EXPECT_EQ(text(to_upper(s)), "SIP:ALICE");
  EXPECT_EQ(to_lower(s).block, s.block);
  EXPECT_EQ(text(to_lower(str("MiXeD 1"))), "mixed 1");
  EXPECT_EQ(text(to_slashes(str("a\\b\\c"))), "a/b/c");
  EXPECT_EQ(to_upper(str("abc").substr(0, 0)).block, nullptr);
}

TEST(StrFormat, Conversions) {
  str s("ab");
  str raw;
  raw += char(0x0A);
  raw += char(0xFF);
  struct {
    str got;
    const char* want;
  } cases[] = {
      {str::format("%05d|%3d|%d", 42, 7, -3), "00042|  7|-3"},
      {str::format("%03d", -5), "-05"},
      {str::format("%x", 74565), "2345"},
      {str::format("%h", &raw), "0aff"},
      {str::format("%H", &raw), "0AFF"},
      {str::format("a%qb"), "ab"},
      {str::format("100%%"), "100%"},
      {str::format("[%s][%S][%S]", &s, "c", static_cast<const char*>(nullptr)),
       "[ab][c][]"},
      {str::format("%u", 4294967295u), "4294967295"},
      {str::format("%c%c", 'x', 0x179), "xy"},
      {str::format("%02d:%02d", 3, 45), "03:45"},
      {str::format("%07d", 12), "0000012"},
      {str::format("%5u|%3s", 7u, &s), "7|ab"},
      {str::format("end%"), "end"},
      {str::format("%1d", 123), "123"},
  };
  for (auto& c : cases) EXPECT_EQ(text(c.got), c.want);
  EXPECT_TRUE(str::format(nullptr).empty());
}

}  // namespace
