// G.711 against the spandsp reference coder (test only).
#include "media/codecs/g711.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

// spandsp headers need telephony.h first.
// clang-format off
extern "C" {
#include <spandsp/telephony.h>
#include <spandsp/bit_operations.h>
#include <spandsp/g711.h>
}
// clang-format on

namespace {

TEST(G711, UlawDecodeMatchesReference) {
  for (int code = 0; code < 256; ++code)
    EXPECT_EQ(g711::ulaw_decode(code), ulaw_to_linear(code)) << code;
  EXPECT_EQ(g711::ulaw_decode(0x00), -32124);
  EXPECT_EQ(g711::ulaw_decode(0x80), 32124);
  EXPECT_EQ(g711::ulaw_decode(0x7F), 0);
  EXPECT_EQ(g711::ulaw_decode(0xFF), 0);
}

// Half the quantisation step of the segment that holds the linear value.
int half_step(int x) {
  int m = std::abs(x) + 132;
  int seg = 0;
  while (seg < 7 && (m >> (seg + 8)) != 0) ++seg;
  return 4 << seg;
}

// Every input decodes back within its segment's step. Where the code
// differs from the reference, the cause is the truncation toward zero of the
// 14-bit value: the input is negative and lies on a step boundary of the
// reference coder (|x| + 132 a multiple of the step), or it is -1 to -3,
// which truncate to the positive zero.
TEST(G711, UlawEncodeOfEveryInput) {
  std::set<int> differing;
  for (int x = -32768; x <= 32767; ++x) {
    uint8_t code = g711::ulaw_encode(static_cast<int16_t>(x));
    int back = g711::ulaw_decode(code);
    int limit = std::abs(x) > 32124 ? std::abs(x) - 32124 + 1 : half_step(x);
    ASSERT_LE(std::abs(back - x), limit) << x;
    if (code != linear_to_ulaw(x)) differing.insert(x);
  }
  for (int x : differing) {
    bool boundary = (-x + 132) % (2 * half_step(x)) == 0;
    EXPECT_TRUE(x < 0 && (x >= -3 || boundary)) << x;
  }
  EXPECT_TRUE(differing.count(-1) && differing.count(-3));
}

TEST(G711, AlawGoesThroughTheConversionTables) {
  for (int a = 0; a < 256; ++a) {
    EXPECT_EQ(g711::alaw_to_ulaw[a], alaw_to_ulaw(a)) << a;
    EXPECT_EQ(g711::alaw_decode(a), ulaw_to_linear(alaw_to_ulaw(a))) << a;
  }
  for (int u = 0; u < 256; ++u)
    EXPECT_EQ(g711::ulaw_to_alaw[u], ulaw_to_alaw(u)) << u;
  for (int x = -32768; x <= 32767; ++x) {
    int16_t s = static_cast<int16_t>(x);
    ASSERT_EQ(g711::alaw_encode(s), ulaw_to_alaw(g711::ulaw_encode(s))) << x;
  }
}

}  // namespace
