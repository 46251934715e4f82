#include "media/codecs/g711.h"

#include <array>

namespace {

constexpr int16_t ulaw_expand(uint8_t code) {
  int u = ~code & 0xFF;
  int t = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
  return static_cast<int16_t>((u & 0x80) ? (0x84 - t) : (t - 0x84));
}

// mu-law code of a 14-bit value (-8192 to 8191).
constexpr uint8_t ulaw_compress14(int value) {
  int mask = 0xFF;
  if (value < 0) {
    value = -value;
    mask = 0x7F;
  }
  value += 0x21;  // bias 33
  if (value > 0x1FFF) value = 0x1FFF;
  int segment = 0;
  for (int v = value >> 6; v != 0; v >>= 1) ++segment;
  int code = (segment << 4) | ((value >> (segment + 1)) & 0x0F);
  return static_cast<uint8_t>(code ^ mask);
}

constexpr std::array<int16_t, 256> make_expand() {
  std::array<int16_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = ulaw_expand(static_cast<uint8_t>(i));
  return t;
}

constexpr std::array<uint8_t, 16384> make_compress() {
  std::array<uint8_t, 16384> t{};
  for (int i = 0; i < 16384; ++i) t[i] = ulaw_compress14(i - 8192);
  return t;
}

// The conversion tables of G.711 by magnitude (1-based code numbers).
constexpr uint8_t u2a_magnitude[128] = {
    1,   1,   2,   2,   3,   3,   4,   4,   5,   5,   6,   6,   7,   7,   8,
    8,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,
    23,  24,  25,  27,  29,  31,  33,  34,  35,  36,  37,  38,  39,  40,  41,
    42,  43,  44,  46,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,
    59,  60,  61,  62,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,
    75,  76,  77,  78,  79,  80,  82,  83,  84,  85,  86,  87,  88,  89,  90,
    91,  92,  93,  94,  95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105,
    106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120,
    121, 122, 123, 124, 125, 126, 127, 128};

constexpr uint8_t a2u_magnitude[128] = {
    1,   3,   5,   7,   9,   11,  13,  15,  16,  17,  18,  19,  20,  21,  22,
    23,  24,  25,  26,  27,  28,  29,  30,  31,  32,  32,  33,  33,  34,  34,
    35,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,  48,
    48,  49,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,
    62,  63,  64,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,
    76,  77,  78,  79,  80,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,
    90,  91,  92,  93,  94,  95,  96,  97,  98,  99,  100, 101, 102, 103, 104,
    105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119,
    120, 121, 122, 123, 124, 125, 126, 127};

constexpr std::array<uint8_t, 256> make_a2u() {
  std::array<uint8_t, 256> t{};
  for (int a = 0; a < 256; ++a)
    t[a] = static_cast<uint8_t>((a & 0x80) ? (0xFF ^ a2u_magnitude[a ^ 0xD5])
                                           : (0x7F ^ a2u_magnitude[a ^ 0x55]));
  return t;
}

constexpr std::array<uint8_t, 256> make_u2a() {
  std::array<uint8_t, 256> t{};
  for (int u = 0; u < 256; ++u)
    t[u] = static_cast<uint8_t>((u & 0x80)
                                    ? (0xD5 ^ (u2a_magnitude[0xFF ^ u] - 1))
                                    : (0x55 ^ (u2a_magnitude[0x7F ^ u] - 1)));
  return t;
}

}  // namespace

namespace g711 {

// Built at compile time, so usable during static initialisation.
constinit const std::array<int16_t, 256> ulaw_to_linear = make_expand();
constinit const std::array<uint8_t, 16384> ulaw_of_14bit = make_compress();
constinit const std::array<uint8_t, 256> alaw_to_ulaw = make_a2u();
constinit const std::array<uint8_t, 256> ulaw_to_alaw = make_u2a();

}  // namespace g711
