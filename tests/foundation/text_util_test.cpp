#include "foundation/text_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "../support/text.h"
#include "foundation/log.h"

namespace {

str b(const std::string& v) {
  return str(v.data(), static_cast<int>(v.size()));
}

TEST(text_util, random_texts_use_their_alphabet) {
  srand(7);
  for (str r : {random_alnum(200), secret_random_alnum(200)}) {
    ASSERT_EQ(r.length(), 200);
    for (int i = 0; i < r.length(); i++) {
      unsigned char c = r[i];
      EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) << int(c);
    }
  }
  EXPECT_EQ(random_bytes(16).length(), 16);
  EXPECT_EQ(secret_random_bytes(16).length(), 16);
  EXPECT_TRUE(random_alnum(0).empty());
  EXPECT_TRUE(secret_random_bytes(0).empty());
}

TEST(text_util, c_generator_is_reproducible_and_secret_one_is_not) {
  srand(42);
  str a = random_alnum(20);
  srand(42);
  EXPECT_EQ(s(random_alnum(20)), s(a));
  srand(42);
  EXPECT_NE(s(secret_random_alnum(20)), s(a));
  EXPECT_NE(s(secret_random_bytes(20)), s(secret_random_bytes(20)));
}

TEST(text_util, hex_to_int) {
  struct {
    const char* text;
    int value;
  } cases[] = {
      {"1F", 31},       {"1f", 31},       {"1g", 0},
      {"", 0},          {"0", 0},         {"7fffffff", 2147483647},
      {"FFFFFFFF", -1}, {"100000000", 0}, {"123456789", 0x23456789},
      {" 1", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hex_to_int(str(c.text)), c.value) << c.text;
}

TEST(text_util, uint64_conversions) {
  EXPECT_EQ(s(uint64_to_bytes(0x0102030405060708ull, 16)),
            std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
  EXPECT_EQ(s(uint64_to_bytes(0x0102030405060708ull, 4)),
            std::string("\x07\x08", 2));
  EXPECT_EQ(s(uint64_to_bytes(0x01ull, 20)),
            std::string("\0\0\0\0\0\0\0\0\0\x01", 10));
  EXPECT_EQ(s(uint64_to_decimal(0)), "0");
  EXPECT_EQ(s(uint64_to_decimal(4294967296ull)), "4294967296");
  EXPECT_EQ(s(uint64_to_decimal(18446744073709551615ull)),
            "18446744073709551615");
  EXPECT_EQ(s(int64_to_decimal(-4750)), "-4750");
  EXPECT_EQ(s(int64_to_decimal(INT64_MIN)), "-9223372036854775808");
  EXPECT_EQ(s(uint64_to_hex(0, 0)), "0");
  EXPECT_EQ(s(uint64_to_hex(0xabcull, 0)), "ABC");
  EXPECT_EQ(s(uint64_to_hex(0xabcull, 6)), "000ABC");
  EXPECT_EQ(s(uint64_to_hex(0xabcull, 2)), "ABC");
  EXPECT_EQ(s(uint64_to_hex(0x123456789abcdefull, 0)), "123456789ABCDEF");
  EXPECT_EQ(s(uint64_to_hex(1, 40)), "0000000000000001");
}

TEST(text_util, increment_number_text) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"129", "130"},   {"99", "100"}, {"a99", "a99"}, {"x2", "x3"},
      {"abc", "abc"},   {"", ""},      {"9", "10"},    {"v1.9", "v1.9"},
      {"1.09", "1.10"}, {"0", "1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(s(increment_number_text(str(c.in))), c.out) << c.in;
  str original("41");
  str copy = original;
  EXPECT_EQ(s(increment_number_text(copy)), "42");
  EXPECT_EQ(s(original), "41");
}

TEST(text_util, wrap_text) {
  EXPECT_EQ(s(wrap_text(str("aaaaa bbbbbbbb"), 10)), "aaaaa\r\n  bbbbbbbb");
  EXPECT_EQ(s(wrap_text(str("short"), 10)), "short");
  EXPECT_EQ(s(wrap_text(str(""), 10)), "");
  // No blank: cut after n bytes, the continuation starts with two blanks.
  EXPECT_EQ(s(wrap_text(str("abcdefghijklmno"), 10)), "abcdefghij\r\n  klmno");
  // Blanks at index 0 and 1 are never break points.
  EXPECT_EQ(s(wrap_text(str("ab cdefghijklmn"), 5)),
            "ab\r\n  cde\r\n  fgh\r\n  ijk\r\n  lmn");
  std::string summary =
      "Weekly meeting of the telephony team about the new trunk rollout and "
      "numbering";
  str wrapped = wrap_text(b(summary), 60);
  // Every physical line fits, and unfolding gives the text back.
  std::string w = s(wrapped), unfolded;
  size_t pos = 0;
  while (true) {
    size_t e = w.find("\r\n", pos);
    std::string line =
        w.substr(pos, e == std::string::npos ? std::string::npos : e - pos);
    EXPECT_LE(line.size(), 60u);
    unfolded += pos == 0 ? line : line.substr(1);
    if (e == std::string::npos) break;
    pos = e + 2;
  }
  EXPECT_EQ(unfolded, summary);
}

TEST(text_util, wrap_paragraphs_layout) {
  EXPECT_EQ(s(wrap_paragraphs(str("Hello\r\n\r\nBye"), 72)),
            "Hello\r\n\r\nBye\r\n");
  EXPECT_EQ(s(wrap_paragraphs(str("   \n"), 72)), "\r\n");
  std::string item = "   - ";
  for (int i = 0; i < 30; i++) item += "word ";
  std::string out = s(wrap_paragraphs(b(item), 72));
  // First line keeps the 3-blank indent, later ones hang at 5.
  ASSERT_EQ(out.substr(0, 5), "   - ");
  size_t nl = out.find("\r\n");
  ASSERT_NE(nl, std::string::npos);
  EXPECT_LE(nl, 72u);
  std::string second = out.substr(nl + 2);
  EXPECT_EQ(second.substr(0, 6), "     w");
  for (size_t p = 0, e; (e = out.find("\r\n", p)) != std::string::npos;
       p = e + 2)
    EXPECT_LE(e - p, 72u);
  // Plain paragraph: breaks at the last blank that fits, no trailing blanks.
  EXPECT_EQ(s(wrap_paragraphs(str("aaa bbb ccc"), 8)), "aaa bbb\r\nccc\r\n");
  EXPECT_EQ(s(wrap_paragraphs(str("  o point one two"), 12)),
            "  o point\r\n    one two\r\n");
}

TEST(text_util, wrap_paragraphs_keeps_overlong_word_whole) {
  log_reset_state();
  log_up = true;
  set_log_level(9);
  std::string word(100, 'x');
  EXPECT_EQ(s(wrap_paragraphs(b(word + " tail"), 72)), word + "\r\ntail\r\n");
  log_mutex.lock();
  int warnings = 0;
  for (const log_entry& e : log_entries) {
    warnings += s(e.text) ==
                "Warning: Line break for " + word + " tail was not possible";
    EXPECT_EQ(e.level, 9);
  }
  EXPECT_EQ(log_entries.size(), 1u);
  log_mutex.unlock();
  EXPECT_EQ(warnings, 1);
  log_reset_state();
}

TEST(text_util, wrap_paragraphs_progresses_without_room) {
  // An indent as wide as the line leaves no room; the words still come out.
  EXPECT_EQ(s(wrap_paragraphs(str("      ab cd"), 4)),
            "      ab\r\n      cd\r\n");
}

TEST(text_util, wrap_megabyte_texts) {
  // A 1 MB logical line: every physical line fits, and unfolding gives the
  // text back.
  std::string words;
  for (int i = 0; words.size() < 1000000; i++)
    words += "trunk" + std::to_string(i % 1000) + (i % 7 ? " " : "   ");
  std::string w = s(wrap_text(b(words), 75)), unfolded;
  for (size_t pos = 0;;) {
    size_t e = w.find("\r\n", pos);
    std::string line = w.substr(pos, e == std::string::npos ? e : e - pos);
    ASSERT_LE(line.size(), 75u);
    unfolded += pos == 0 ? line : line.substr(1);
    if (e == std::string::npos) break;
    pos = e + 2;
  }
  EXPECT_TRUE(unfolded == words);
  // No blank at all: cuts after 75 bytes, then after 73 behind two blanks.
  std::string xs(1000000, 'x'), want = xs.substr(0, 75);
  for (size_t i = 75; i < xs.size(); i += 73)
    want += "\r\n  " + xs.substr(i, 73);
  EXPECT_TRUE(s(wrap_text(b(xs), 75)) == want);

  // wrap_paragraphs: each line fits and the words come out in order; the
  // overlong words of one long line are warned about with a bounded quote.
  std::string body = words + "\r\n";
  for (int i = 0; i < 2000; i++)
    body += std::to_string(i) + std::string(300, 'y') + " ";
  log_reset_state();
  log_up = true;
  set_log_level(9);
  std::string out = s(wrap_paragraphs(b(body), 72));
  std::string joined;
  for (size_t p = 0, e; (e = out.find("\r\n", p)) != std::string::npos;
       p = e + 2) {
    std::string line = out.substr(p, e - p);
    if (line.find('y') == std::string::npos) ASSERT_LE(line.size(), 72u);
    joined += line + " ";
  }
  auto squeeze = [](const std::string& t) {
    std::string r;
    for (char c : t)
      if (c != ' ' && c != '\r' && c != '\n') r += c;
    return r;
  };
  EXPECT_TRUE(squeeze(joined) == squeeze(body));
  log_mutex.lock();
  EXPECT_FALSE(log_entries.empty());
  for (const log_entry& e : log_entries) EXPECT_LT(e.text.length(), 300);
  log_mutex.unlock();
  log_reset_state();
}

TEST(text_util, entity_encode_nonascii) {
  struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"caf\xc3\xa9", "caf&#233;"},
      {"plain ascii\r\n", "plain ascii\r\n"},
      {"\xe2\x82\xac", "&#8364;"},
      {"\xf0\x9f\x98\x80", "&#128512;"},
      {"\xc3(x", "x"},  // bad second byte: both dropped
      {"\x80\xbf\xfe\xff", "\x80\xbf\xfe\xff"},  // stray bytes copied
      {std::string("\xe2\x82", 2), "&#8320;"},   // missing byte reads as 0
      {"\xc3", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(s(entity_encode_nonascii(b(c.in))), c.out) << c.in;
}

TEST(text_util, split_and_join) {
  std::vector<str> list = split_to_list(str(",a,,b,"), ',');
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(s(list[0]), "a");
  EXPECT_EQ(s(list[1]), "b");
  EXPECT_TRUE(split_to_list(str(",,,"), ',').empty());
  EXPECT_TRUE(split_to_list(str(""), ',').empty());
  std::vector<str> kept = split_to_list(str(" x ; y "), ';');
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(s(kept[0]), " x ");  // pieces are not trimmed

  std::set<str> set = split_to_set(str("b a b"), ' ');
  ASSERT_EQ(set.size(), 2u);
  EXPECT_EQ(s(join_set(set)), "a b");
  EXPECT_EQ(s(join_list(split_to_list(str("c  b a"), ' '))), "c b a");
  EXPECT_EQ(s(join_list({str(""), str("a"), str("b")})), "a b");
  EXPECT_EQ(s(join_set({})), "");
  std::set<str> bytewise = split_to_set(str("b,\xc3,A,a"), ',');
  EXPECT_EQ(s(join_set(bytewise)), "A a b \xc3");
}

TEST(text_util, ucs2_conversions) {
  EXPECT_EQ(s(utf8_to_ucs2(str("A\xc3\xa9\xe2\x82\xac"))),
            std::string("A\0\xe9\0\xac\x20", 6));
  EXPECT_EQ(s(utf8_to_ucs2(str("\x80"))), std::string("\x80\0", 2));
  EXPECT_EQ(s(utf8_to_ucs2(str("\xc3(a"))), std::string("a\0", 2));
  EXPECT_EQ(s(utf8_to_ucs2(str("\xf0\x9f\x98\x80z"))), std::string("z\0", 2));
  EXPECT_EQ(s(ucs2_to_utf8(b(std::string("\0A\0\xe9\x20\xac", 6)))),
            "A\xc3\xa9\xe2\x82\xac");
  EXPECT_EQ(s(ucs2_to_utf8(b(std::string("\0A\0", 3)))), "A");
}

}  // namespace
