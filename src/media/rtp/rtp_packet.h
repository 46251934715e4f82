// Big-endian field access of RTP headers.
#pragma once

#include <cstdint>

#include "foundation/str.h"

inline int rtp_get16(const unsigned char* p) { return (p[0] << 8) | p[1]; }
inline uint32_t rtp_get32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
         (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void rtp_put16(unsigned char* p, int v) {
  p[0] = static_cast<unsigned char>((v >> 8) & 0xFF);
  p[1] = static_cast<unsigned char>(v & 0xFF);
}
inline void rtp_put32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}
// The four bytes of a 32-bit value, most significant first.
inline str rtp_bytes32(uint32_t v) {
  unsigned char b[4];
  rtp_put32(b, v);
  return str(b, 4);
}
