// ITU-T G.711 mu-law and A-law, table-driven. A-law is coded through mu-law
// with the two G.711 conversion tables, so it is not bit-exact with a direct
// A-law coder.
#pragma once

#include <array>
#include <cstdint>

namespace g711 {

// 256 linear values of the mu-law codes (0x00 is -32124, 0x80 32124).
extern const std::array<int16_t, 256> ulaw_to_linear;
// mu-law code of every 14-bit value v, indexed by v + 8192.
extern const std::array<uint8_t, 16384> ulaw_of_14bit;
// The G.711 conversion tables between the two laws.
extern const std::array<uint8_t, 256> alaw_to_ulaw;
extern const std::array<uint8_t, 256> ulaw_to_alaw;

inline int16_t ulaw_decode(uint8_t code) { return ulaw_to_linear[code]; }
// The sample divided by 4, truncated toward zero, gives the 14-bit value.
inline uint8_t ulaw_encode(int16_t sample) {
  return ulaw_of_14bit[sample / 4 + 8192];
}
inline int16_t alaw_decode(uint8_t code) {
  return ulaw_to_linear[alaw_to_ulaw[code]];
}
inline uint8_t alaw_encode(int16_t sample) {
  return ulaw_to_alaw[ulaw_encode(sample)];
}

}  // namespace g711
