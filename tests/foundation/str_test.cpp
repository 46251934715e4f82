// str handles: sharing rings, copy on write, raw bytes, comparison.
#include "foundation/str.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "foundation/str_storage.h"

namespace {

str bytes(std::initializer_list<int> v) {
  str s;
  for (int b : v) s += char(b);
  return s;
}

// A global of another file made from the statics during static
// initialisation: they are built first.
const str early = str::crlf + str::lws + str::t;

TEST(StrConstruct, StaticsBuiltBeforeOtherGlobals) {
  EXPECT_TRUE(early == "\r\n \t\r\ntrue");
}

TEST(StrSharing, CopyOnWriteLeavesOriginalAlone) {
  str s("abc");
  str t = s;
  EXPECT_EQ(s.block, t.block);
  EXPECT_EQ(s.count_references(), 2);
  EXPECT_EQ(s.capacity(), 44);
  t += "d";
  EXPECT_TRUE(s == "abc");
  EXPECT_TRUE(t == "abcd");
  EXPECT_NE(s.block, t.block);
  EXPECT_EQ(s.count_references(), 1);
  EXPECT_EQ(t.count_references(), 1);
}

TEST(StrSharing, CountReferencesAndRange) {
  str none;
  EXPECT_EQ(none.count_references(), 1);
  str s("hello world");
  str copy = s;
  EXPECT_EQ(s.count_references(), 2);
  str sub = s.substr(6, 3);
  EXPECT_EQ(sub.count_references(), 3);
  int lo = -1, hi = -1;
  // Any handle of the ring reports the range over the whole ring.
  EXPECT_EQ(sub.count_references(&lo, &hi), 3);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 11);
  str inner = sub.substr(1, 1);
  lo = hi = -1;
  inner.count_references(&lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 11);
}

TEST(StrSharing, SubstringOutlivesParentAndGrowsInPlace) {
  str sub;
  {
    str parent("abcdefgh");
    sub = parent.substr(2, 3);
  }
  EXPECT_TRUE(sub == "cde");
  EXPECT_EQ(sub.count_references(), 1);
  str_block* before = sub.block;
  uint64_t allocated = str_allocated_size();
  sub += "xy";
  EXPECT_TRUE(sub == "cdexy");
  EXPECT_EQ(sub.block, before);
  EXPECT_EQ(str_allocated_size(), allocated);
}

TEST(StrSharing, AssignmentOnSameBlockCopiesOffsets) {
  str s("abcdef");
  str t = s;
  t = s.substr(1, 2);
  EXPECT_TRUE(t == "bc");
  EXPECT_EQ(s.count_references(), 2);
  str other("zz");
  t = other;
  EXPECT_TRUE(t == "zz");
  EXPECT_EQ(s.count_references(), 1);
  EXPECT_EQ(other.count_references(), 2);
  t = t;  // self-assignment keeps the value
  EXPECT_TRUE(t == "zz");
}

TEST(StrSharing, MoveTakesThePlaceInTheRing) {
  str s("hello world");
  str a = s;
  str b = s.substr(6, 5);
  str moved(std::move(a));
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.block, nullptr);
  EXPECT_EQ(a.count_references(), 1);
  EXPECT_TRUE(moved == "hello world");
  EXPECT_EQ(s.count_references(), 3);  // s, b, moved
  str_block* blk = s.block;
  {
    str owner_gone(std::move(s));  // s may have been the block's owner
    EXPECT_NE(blk->owner, &s);
    EXPECT_EQ(owner_gone.count_references(), 3);
  }
  EXPECT_EQ(b.count_references(), 2);
  // Same block: only the offsets and one departure.
  moved = std::move(b);
  EXPECT_TRUE(moved == "world");
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(moved.count_references(), 1);
  // Different blocks: the old value is released.
  str other("other");
  moved = std::move(other);
  EXPECT_TRUE(moved == "other");
  EXPECT_EQ(moved.count_references(), 1);
  EXPECT_EQ(moved.block->owner, &moved);
  str none;
  moved = std::move(none);
  EXPECT_TRUE(moved.empty());
  std::vector<str> list;
  for (int i = 0; i < 100; i++)
    list.push_back(str(i, 0));  // relocation by move
  EXPECT_TRUE(list[42] == "42");
  EXPECT_EQ(list[42].block->owner, &list[42]);
}

TEST(StrAppend, SelfAppendDoubles) {
  str s("ab");
  s += s;
  EXPECT_TRUE(s == "abab");
  str shared("xy");
  str copy = shared;
  shared += copy;
  EXPECT_TRUE(shared == "xyxy");
  EXPECT_TRUE(copy == "xy");
  // Bytes taken from the string's own block while it must move.
  str big('q', 44);
  big.append_bytes(big.data(), 44);
  EXPECT_EQ(big, str('q', 88));
}

TEST(StrAppend, ConcatenationTakesExactBlock) {
  str a("abc"), b("def");
  str c = a + b;
  EXPECT_TRUE(c == "abcdef");
  EXPECT_EQ(c.count_references(), 1);
  str e = str::null + str();
  EXPECT_EQ(e.block, nullptr);
  EXPECT_TRUE(str("x") + str() == "x");
}

TEST(StrBytes, SetCharPastEndFillsZeros) {
  str s("ab");
  s.set_char(5, 'x');
  EXPECT_EQ(s.length(), 6);
  EXPECT_EQ(s, bytes({'a', 'b', 0, 0, 0, 'x'}));
  s.set_char(-1, 'y');
  EXPECT_EQ(s.length(), 6);
  str shared = s;
  shared.set_char(0, 'Z');
  EXPECT_EQ(s[0], 'a');
  EXPECT_EQ(shared[0], 'Z');
}

TEST(StrBytes, IndexOutsideGivesZero) {
  str s("abc");
  EXPECT_EQ(s[-1], 0);
  EXPECT_EQ(s[3], 0);
  EXPECT_EQ(s[2], 'c');
  EXPECT_EQ(str()[0], 0);
  EXPECT_EQ(bytes({0xFF})[0], 255);
}

TEST(StrBytes, CStrOnSharedStringUnsharesAndTerminates) {
  str s("hello");
  str t = s;
  str sub = s.substr(1, 3);
  const char* p = sub.c_str();
  EXPECT_STREQ(p, "ell");
  EXPECT_EQ(p[3], 0);
  EXPECT_TRUE(s == "hello");
  EXPECT_TRUE(t == "hello");
  EXPECT_TRUE(sub == "ell");
  EXPECT_EQ(sub.count_references(), 1);
  EXPECT_STREQ(str().c_str(), "");
  // Repeated calls on a private block do not grow the value.
  EXPECT_STREQ(sub.c_str(), "ell");
  EXPECT_EQ(sub.length(), 3);
}

TEST(StrBytes, DataPinsWithoutUnsharing) {
  str s("abc");
  str t = s;
  const char* p = t.data();
  EXPECT_EQ(p, s.data());
  EXPECT_EQ(s.count_references(), 2);
  EXPECT_TRUE(s.block->is_pinned());
  EXPECT_EQ(*str().data(), 0);
}

TEST(StrConstruct, Decimal) {
  struct {
    int value, min;
    const char* text;
  } cases[] = {
      {5, 3, "005"},
      {-5, 3, "-05"},
      {-7, 2, "-7"},
      {1234, 0, "1234"},
      {0, 0, "0"},
      {5, 10, "0000000005"},
      {5, 11, "5"},
      {INT_MIN, 0, "-2147483648"},
      {INT_MAX, 0, "2147483647"},
      {12345, 3, "12345"},
      {-12345, 8, "-0012345"},
      {42, -3, "42"},
  };
  for (auto& c : cases)
    EXPECT_TRUE(str(c.value, c.min) == c.text) << c.value << "," << c.min;
  EXPECT_TRUE(str(4294967295u, 0) == "4294967295");
  EXPECT_TRUE(str(7u, 3) == "007");
}

TEST(StrConstruct, BytesAndRuns) {
  EXPECT_EQ(str(static_cast<const char*>(nullptr)).block, nullptr);
  EXPECT_EQ(str("").block, nullptr);
  EXPECT_EQ(str("abc", 0).block, nullptr);
  EXPECT_EQ(str("abc", -4).block, nullptr);
  EXPECT_EQ(str(' ', 0).block, nullptr);
  EXPECT_TRUE(str(' ', 3) == "   ");
  EXPECT_EQ(str('a', 'b', 'c', 'd'), bytes({'a', 'b', 'c', 'd'}));
  EXPECT_EQ(str(char(10), char(0), char(0), char(1)).length(), 4);
  EXPECT_EQ(str::x_00, bytes({0}));
  EXPECT_EQ(str::x_ff, bytes({0xFF}));
  EXPECT_TRUE(str::lws == " \t\r\n");
  EXPECT_TRUE(str::crlf == "\r\n");
  EXPECT_TRUE(str::t == "true" && str::f == "false" && str::c_dir == "dir" &&
              str::c_file == "file");
}

TEST(StrCompare, EqualityRules) {
  str with_block = str("abc").substr(1, 0);
  str empty_with_block("abc");
  empty_with_block = empty_with_block.field(5, ' ');
  EXPECT_TRUE(str::null == str());
  EXPECT_TRUE(str::null == "");
  EXPECT_TRUE(str() == static_cast<const char*>(nullptr));
  EXPECT_FALSE(str("a") == static_cast<const char*>(nullptr));
  EXPECT_FALSE(str("a") == str());
  EXPECT_FALSE(str() == str("a"));
  EXPECT_TRUE(str("abc") == "abc");
  EXPECT_FALSE(str("abc") == "ab");
  EXPECT_FALSE(str("ab") == "abc");
  EXPECT_TRUE(str("ab").equals("ab"));
  // A byte 0 inside the value does not end the comparison early.
  EXPECT_FALSE(bytes({'a', 0}) == "a");
  EXPECT_TRUE(str("abc") != "abd");
}

TEST(StrCompare, Order) {
  EXPECT_TRUE(str("a") < str("ab"));
  EXPECT_FALSE(str("ab") < str("a"));
  EXPECT_TRUE(str("a") < bytes({0x80}));
  EXPECT_TRUE(str() < str("a"));
  EXPECT_FALSE(str() < str());
  EXPECT_TRUE(str("b") > str("a"));
  EXPECT_TRUE(str("a") >= str("a"));
}

TEST(StrBitwise, Operators) {
  str a = bytes({0xFF, 0xFF, 0xFF});
  str b = bytes({0x0F});
  EXPECT_EQ(a & b, bytes({0x0F, 0, 0}));
  EXPECT_EQ(b | bytes({0xF0, 0x11}), bytes({0xFF, 0}));
  EXPECT_EQ(bytes({0x55, 0xAA}) ^ bytes({0xFF, 0xFF}), bytes({0xAA, 0x55}));
  EXPECT_EQ(!bytes({0, 7, 0}), bytes({1, 0, 1}));
  EXPECT_TRUE((str() & str()).empty());
}

}  // namespace
