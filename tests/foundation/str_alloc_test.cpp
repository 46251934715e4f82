// Block allocator: the statistics line as deltas, and requests the global
// operator new cannot serve.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "block_lookup.h"
#include "foundation/str.h"
#include "foundation/str_statistics.h"
#include "foundation/str_storage.h"

namespace {

// "<total>: c/t ... c/t <large>" as numbers: total, then 20 pairs, then large.
std::vector<long long> numbers_of(const str& line) {
  std::vector<long long> v;
  std::string t(line.data(), line.length());
  long long cur = -1;
  for (char c : t) {
    if (c >= '0' && c <= '9') {
      cur = (cur < 0 ? 0 : cur * 10) + (c - '0');
    } else if (cur >= 0) {
      v.push_back(cur);
      cur = -1;
    }
  }
  if (cur >= 0) v.push_back(cur);
  return v;
}

// Two fresh class 0 blocks and one fresh class 1 block add "260" to the
// total and 2 and 1 to the first two counts, nothing else.
TEST(StrAllocStatistics, LineDeltaOfThreeFreshBlocks) {
  std::vector<str> hold;
  hold.reserve(200000);
  str warm =
      allocator_statistics();  // leaves free blocks for building the next lines
  warm.cleanup();
  str before = allocator_statistics();
  use_up_free_blocks(hold);
  str a('a', 1), b('b', 44), c('c', 100);
  str after = allocator_statistics();
  std::vector<long long> x = numbers_of(before), y = numbers_of(after);
  ASSERT_EQ(x.size(), 42u);
  ASSERT_EQ(y.size(), 42u);
  EXPECT_EQ(y[0] - x[0], 260);
  for (int k = 0; k < 20; k++) {
    EXPECT_EQ(y[1 + 2 * k], x[1 + 2 * k]) << "capacity of class " << k;
    EXPECT_EQ(y[2 + 2 * k] - x[2 + 2 * k], k == 0   ? 2
                                           : k == 1 ? 1
                                                    : 0)
        << "class " << k;
  }
  EXPECT_EQ(y[41], x[41]);
}

// A size whose header would not fit a size_t must fail, not wrap around to
// a tiny block.
TEST(StrObjectLimits, HugeRequestsFail) {
  const std::size_t sizes[] = {SIZE_MAX, SIZE_MAX - 8, SIZE_MAX - 31};
  for (std::size_t n : sizes) {
    EXPECT_EQ(operator new(n, std::nothrow), nullptr) << n;
    EXPECT_EQ(operator new[](n, std::nothrow), nullptr) << n;
    EXPECT_EQ(operator new(n, std::align_val_t(64), std::nothrow), nullptr)
        << n;
    EXPECT_THROW((void)operator new(n), std::bad_alloc) << n;
    EXPECT_THROW((void)operator new(n, std::align_val_t(256)), std::bad_alloc)
        << n;
  }
}

// Every form of operator new takes an object block, and its matching
// operator delete gives that block back to the free list. An over-aligned
// address lies inside an object block whose data address is kept in the
// word just before it.
TEST(StrObjects, EveryFormUsesObjectBlocks) {
  using std::align_val_t;
  using std::nothrow;
  struct form {
    const char* name;
    void* (*get)();
    void (*put)(void*);
    bool over_aligned;
  };
  const form forms[] = {
      {"new", [] { return operator new(24); },
       [](void* p) { operator delete(p); }, false},
      {"new[]", [] { return operator new[](24); },
       [](void* p) { operator delete[](p); }, false},
      {"sized", [] { return operator new(24); },
       [](void* p) { operator delete(p, 24); }, false},
      {"sized[]", [] { return operator new[](24); },
       [](void* p) { operator delete[](p, 24); }, false},
      {"nothrow", [] { return operator new(24, nothrow); },
       [](void* p) { operator delete(p, nothrow); }, false},
      {"nothrow[]", [] { return operator new[](24, nothrow); },
       [](void* p) { operator delete[](p, nothrow); }, false},
      {"aligned 16", [] { return operator new(24, align_val_t(16)); },
       [](void* p) { operator delete(p, align_val_t(16)); }, false},
      {"aligned 64", [] { return operator new(24, align_val_t(64)); },
       [](void* p) { operator delete(p, align_val_t(64)); }, true},
      {"aligned 64[]", [] { return operator new[](24, align_val_t(64)); },
       [](void* p) { operator delete[](p, align_val_t(64)); }, true},
      {"sized aligned", [] { return operator new(24, align_val_t(128)); },
       [](void* p) { operator delete(p, 24, align_val_t(128)); }, true},
      {"sized aligned[]", [] { return operator new[](24, align_val_t(128)); },
       [](void* p) { operator delete[](p, 24, align_val_t(128)); }, true},
      {"aligned nothrow",
       [] { return operator new(24, align_val_t(32), nothrow); },
       [](void* p) { operator delete(p, align_val_t(32), nothrow); }, true},
      {"aligned nothrow[]",
       [] { return operator new[](24, align_val_t(32), nothrow); },
       [](void* p) { operator delete[](p, align_val_t(32), nothrow); }, true},
  };
  for (const form& f : forms) {
    void* p = f.get();
    ASSERT_NE(p, nullptr) << f.name;
    void* data = f.over_aligned ? static_cast<void**>(p)[-1] : p;
    str_block* b = header_of(data);
    EXPECT_TRUE(is_object(b)) << f.name;
    EXPECT_EQ(b->owner, nullptr) << f.name;
    EXPECT_FALSE(on_free_list(b)) << f.name;
    EXPECT_GE(static_cast<char*>(data) + b->capacity,
              static_cast<char*>(p) + 24)
        << f.name;
    f.put(p);
    EXPECT_TRUE(on_free_list(b)) << f.name;
  }
}

}  // namespace
