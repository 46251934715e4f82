// The block allocator: size classes, free lists, large blocks, compression,
// statistics and the global operator new/delete.
#include "foundation/str_storage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <regex>
#include <string>
#include <vector>

#include "block_lookup.h"
#include "foundation/str.h"
#include "foundation/str_statistics.h"

namespace {

// Runs during static initialisation, before main and before the statics of
// other files may have been built.
struct before_main {
  bool ok = false;
  before_main() {
    int* p = new int(3);
    int* array = new int[10];
    str s("built before main");
    str t = s.substr(6, 6);
    t += "!";
    ok = *p == 3 && t == "before!" && is_object(header_of(p)) &&
         is_object(header_of(array));
    delete[] array;
    delete p;
  }
} early;

TEST(StrStorage, WorksBeforeMain) { EXPECT_TRUE(early.ok); }

TEST(StrStorage, CapacityTable) {
  for (int k = 0; k < str_class_count; k++)
    EXPECT_EQ(size_class_capacity(k), (1 << (k + 7)) - 84);
  struct {
    int n, k;
  } cases[] = {{-5, 0},  {0, 0},   {44, 0},        {45, 1},
               {172, 1}, {173, 2}, {67108780, 19}, {67108781, 20}};
  for (auto& c : cases) EXPECT_EQ(size_class_of(c.n), c.k) << c.n;
}

TEST(StrStorage, ClassBoundaries) {
  EXPECT_EQ(str('x', 1).capacity(), 44);
  EXPECT_EQ(str('x', 44).capacity(), 44);
  EXPECT_EQ(str('x', 45).capacity(), 172);
  EXPECT_EQ(str('x', 940).capacity(), 940);
  EXPECT_EQ(str('x', 941).capacity(), 1964);
}

TEST(StrStorage, LargestClassAndLargeBlock) {
  {
    str biggest('x', 67108780);
    EXPECT_EQ(biggest.capacity(), 67108780);
  }
  allocator_snapshot before = allocator_state();
  {
    str large('x', 67108781);
    EXPECT_EQ(large.capacity(), 67108864);
    allocator_snapshot during = allocator_state();
    EXPECT_EQ(during.large_blocks, before.large_blocks + 1);
    EXPECT_EQ(during.allocated_size, before.allocated_size + 67108864);
    EXPECT_EQ(during.allocated_memory,
              before.allocated_memory + 67108864 + str::header_size);
  }
  allocator_snapshot after = allocator_state();
  EXPECT_EQ(after.large_blocks, before.large_blocks);
  EXPECT_EQ(after.freed_memory,
            before.freed_memory + 67108864 + str::header_size);
  EXPECT_EQ(after.allocated_size,
            before.allocated_size + 67108864);  // never decreases
}

TEST(StrStorage, FreeListReuse) {
  str_block* first;
  {
    str s('a', 1000);
    s.c_str();  // pinned
    first = s.block;
    EXPECT_TRUE(first->is_pinned());
  }
  EXPECT_TRUE(on_free_list(first));
  allocator_snapshot before = allocator_state();
  str again('b', 1000);
  allocator_snapshot after = allocator_state();
  EXPECT_EQ(again.block, first);  // front of the class's free list
  EXPECT_FALSE(again.block->is_pinned());
  EXPECT_EQ(again.block->owner, &again);
  EXPECT_EQ(after.taken[4], before.taken[4]);
  EXPECT_EQ(after.allocated_size, before.allocated_size);
}

TEST(StrCompress, SubstringMovesToSmallBlock) {
  if (!mutex::switched_off())
    GTEST_SKIP() << "rings move only while one thread runs";
  str sub;
  str_block* big;
  {
    str text('t', 1000);
    text.set_char(100, 'A');
    sub = text.substr(100, 10);
    big = text.block;
    EXPECT_EQ(text.capacity(), 1964);
  }
  EXPECT_EQ(sub.capacity(), 44);
  EXPECT_EQ(sub, str("Attttttttt"));
  EXPECT_TRUE(on_free_list(big));
  int lo, hi;
  EXPECT_EQ(sub.count_references(&lo, &hi), 1);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 10);
}

TEST(StrCompress, PinnedBlockStays) {
  str sub;
  {
    str text('t', 1000);
    text.c_str();
    sub = text.substr(100, 10);
  }
  EXPECT_EQ(sub.capacity(), 1964);
  EXPECT_EQ(sub, str('t', 10));
}

// Once threads run, rings never move: a block shrinks in place, its upper
// halves becoming free blocks of the smaller classes, and they join again
// when the block is given back.
TEST(StrCompress, BlockShrinksInPlaceOnceThreadsRun) {
  single_thread_mode = false;
  str_block* big;
  {
    str sub, front;
    {
      str text('t', 1000);
      text.set_char(100, 'A');
      sub = text.substr(100, 10);
      front = text.substr(0, 5);
      big = text.block;
    }
    EXPECT_EQ(sub.block, big);  // same block, same offsets
    EXPECT_EQ(sub.start, 100);
    EXPECT_EQ(sub, str("Attttttttt"));
    EXPECT_EQ(sub.capacity(), 172);  // ends at 110: class 1
    char* base = reinterpret_cast<char*>(big);
    EXPECT_TRUE(
        on_free_list(reinterpret_cast<str_block*>(base + 256)));  // class 1
    EXPECT_TRUE(
        on_free_list(reinterpret_cast<str_block*>(base + 512)));  // class 2
    EXPECT_TRUE(
        on_free_list(reinterpret_cast<str_block*>(base + 1024)));  // class 3
    EXPECT_EQ(reinterpret_cast<str_block*>(base + 1024)->capacity, 940);
    str b = front;
    sub.cleanup();  // the ring of front and b ends at 5: class 0
    EXPECT_EQ(front.capacity(), 44);
    EXPECT_TRUE(on_free_list(reinterpret_cast<str_block*>(base + 128)));
    EXPECT_EQ(front, str('t', 5));
    front += "0123456789";  // shared with b: moves to a block of its own
    EXPECT_EQ(b, str('t', 5));
  }
  // Every part free again: the halves merged back into the whole block.
  EXPECT_TRUE(on_free_list(big));
  EXPECT_EQ(big->capacity, 1964);
  single_thread_mode = true;
}

TEST(StrCompress, PinnedBlockDoesNotShrink) {
  single_thread_mode = false;
  str sub;
  {
    str text('t', 1000);
    text.c_str();
    sub = text.substr(0, 10);
  }
  EXPECT_EQ(sub.capacity(), 1964);
  single_thread_mode = true;
}

TEST(StrCompress, ClassZeroNeverMoves) {
  str sub;
  {
    str text('t', 40);
    sub = text.substr(1, 2);
  }
  EXPECT_EQ(sub.capacity(), 44);
  EXPECT_EQ(sub.start, 1);
}

TEST(StrCompress, RingOfSeventeenMovesEighteenStays) {
  if (!mutex::switched_off())
    GTEST_SKIP() << "rings move only while one thread runs";
  std::vector<str> handles;
  handles.reserve(18);
  str text('t', 1000);
  for (int i = 0; i < 18; i++) handles.push_back(text.substr(i * 2, 900));
  text.cleanup();  // 18 remain, all within 934 bytes
  EXPECT_EQ(handles[0].capacity(), 1964);
  handles.pop_back();  // 17 remain
  for (auto& h : handles) EXPECT_EQ(h.capacity(), 940);
  EXPECT_EQ(handles[0].count_references(), 17);
  for (int i = 0; i < 17; i++) EXPECT_EQ(handles[i], str('t', 900)) << i;
  int lo, hi;
  handles[3].count_references(&lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 32 + 900);
  EXPECT_EQ(handles[16].start, 32);
}

TEST(StrCompress, RangeTooWideStays) {
  str a, b;
  {
    str text('t', 1000);
    a = text.substr(0, 500);
    b = text.substr(600, 350);
  }
  // Together the two ranges span 950 bytes: more than class 3 holds.
  EXPECT_EQ(a.capacity(), 1964);
  EXPECT_EQ(b.block, a.block);
}

// Parses "<total>: c/t ... <large>" into numbers.
std::vector<long long> numbers_of(const str& line) {
  std::vector<long long> v;
  std::string t(line.data(), line.length());
  std::regex number("[0-9]+");
  for (auto it = std::sregex_iterator(t.begin(), t.end(), number);
       it != std::sregex_iterator(); ++it)
    v.push_back(std::stoll(it->str()));
  return v;
}

TEST(StrStorage, StatisticsLine) {
  allocator_snapshot s = allocator_state();
  str line = allocator_statistics();
  std::string text(line.data(), line.length());
  EXPECT_TRUE(std::regex_match(
      text, std::regex("^[0-9]+:( [0-9]+/[0-9]+){20} [0-9]+$")))
      << text;
  std::vector<long long> v = numbers_of(line);
  ASSERT_EQ(v.size(), 42u);
  long long total = 0;
  for (int k = 0; k < str_class_count; k++) {
    EXPECT_EQ(v[1 + 2 * k], s.capacity[k]);
    EXPECT_EQ(v[2 + 2 * k], s.taken[k]);
    total += (long long)s.capacity[k] * s.taken[k];
  }
  EXPECT_EQ(v[0], total);
  EXPECT_EQ(v[41], s.large_blocks);
}

TEST(StrStorage, FreshBlocksCountedOnce) {
  std::vector<str> hold;
  hold.reserve(100000);
  use_up_free_blocks(hold);
  allocator_snapshot before = allocator_state();
  str a('a', 1), b('b', 44), c('c', 100);
  allocator_snapshot after = allocator_state();
  EXPECT_EQ(after.taken[0] - before.taken[0], 2);
  EXPECT_EQ(after.taken[1] - before.taken[1], 1);
  EXPECT_EQ(after.allocated_size - before.allocated_size, 260u);
  EXPECT_EQ(after.allocated_memory - before.allocated_memory,
            260u + 3 * str::header_size);
}

TEST(StrObjects, NewAndDeleteUseBlocks) {
  int* p = new int(7);
  str_block* b = header_of(p);
  EXPECT_EQ(b->capacity, 44);
  EXPECT_TRUE(is_object(b));
  EXPECT_EQ(b->owner, nullptr);
  delete p;
  EXPECT_TRUE(on_free_list(b));
  allocator_snapshot before = allocator_state();
  int* again = new int(8);
  EXPECT_EQ(header_of(again), b);
  EXPECT_EQ(allocator_state().taken[0], before.taken[0]);
  delete again;

  char* array = new char[500];
  EXPECT_EQ(header_of(array)->capacity, 940);
  delete[] array;
  void* zero = operator new(0);
  EXPECT_EQ(header_of(zero)->capacity, 44);
  operator delete(zero);
  void* nothrow = operator new(100, std::nothrow);
  EXPECT_EQ(header_of(nothrow)->capacity, 172);
  operator delete(nothrow, std::nothrow);
  void* sized = operator new(60);
  operator delete(sized, 60);
}

TEST(StrObjects, Alignment) {
  for (int n : {1, 7, 16, 33, 100, 1000}) {
    std::unique_ptr<char[]> p(new char[n]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p.get()) % 16, 0u) << n;
  }
  struct alignas(64) wide {
    char c[10];
  };
  wide* w = new wide;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(w) % 64, 0u);
  delete w;
  wide* ws = new wide[3];
  EXPECT_EQ(reinterpret_cast<uintptr_t>(ws) % 64, 0u);
  delete[] ws;
  void* x = operator new(10, std::align_val_t(256), std::nothrow);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(x) % 256, 0u);
  operator delete(x, std::align_val_t(256), std::nothrow);
  std::map<int, std::string> m;
  for (int i = 0; i < 1000; i++) m[i] = std::to_string(i);
  EXPECT_EQ(m[500], "500");
}

}  // namespace
