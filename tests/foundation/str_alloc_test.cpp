// Block allocator: the statistics line as deltas, and requests the global
// operator new cannot serve.
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/str.h"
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
  str warm = allocator_statistics();  // leaves free blocks for building the next lines
  warm.cleanup();
  str before = allocator_statistics();
  while (str::block_size[0].free_list) hold.emplace_back('x', 1);
  while (str::block_size[1].free_list) hold.emplace_back('y', 100);
  str a('a', 1), b('b', 44), c('c', 100);
  str after = allocator_statistics();
  std::vector<long long> x = numbers_of(before), y = numbers_of(after);
  ASSERT_EQ(x.size(), 42u);
  ASSERT_EQ(y.size(), 42u);
  EXPECT_EQ(y[0] - x[0], 260);
  for (int k = 0; k < 20; k++) {
    EXPECT_EQ(y[1 + 2 * k], x[1 + 2 * k]) << "capacity of class " << k;
    EXPECT_EQ(y[2 + 2 * k] - x[2 + 2 * k], k == 0 ? 2 : k == 1 ? 1 : 0) << "class " << k;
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
    EXPECT_EQ(operator new(n, std::align_val_t(64), std::nothrow), nullptr) << n;
    EXPECT_THROW((void)operator new(n), std::bad_alloc) << n;
    EXPECT_THROW((void)operator new(n, std::align_val_t(256)), std::bad_alloc) << n;
  }
}

}  // namespace
