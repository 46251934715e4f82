// SHA-1 message digest (FIPS 180-1).
#include <cstring>

#include "foundation/hash.h"
#include "foundation/hash_blocks.h"

namespace {

inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t load_be32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 |
         uint32_t(p[3]);
}

inline void store_be32(unsigned char* p, uint32_t v) {
  p[0] = (unsigned char)(v >> 24);
  p[1] = (unsigned char)(v >> 16);
  p[2] = (unsigned char)(v >> 8);
  p[3] = (unsigned char)v;
}

// One round: e += rotl(a, 5) + f(b, c, d) + k + W[t]; b = rotl(b, 30). The
// callers rotate the roles of a..e instead of moving the values. The message
// schedule is kept in a ring of 16 words:
// W[t] = rotl1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]).
#define SHA1_W(t)                                                              \
  (w[(t)&15] = rotl(                                                           \
       w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t)&15], \
       1))
#define SHA1_R0(a, b, c, d, e, t)                            \
  e += rotl(a, 5) + (d ^ (b & (c ^ d))) + 0x5a827999 + w[t]; \
  b = rotl(b, 30);
#define SHA1_R1(a, b, c, d, e, t)                                 \
  e += rotl(a, 5) + (d ^ (b & (c ^ d))) + 0x5a827999 + SHA1_W(t); \
  b = rotl(b, 30);
#define SHA1_R2(a, b, c, d, e, t)                         \
  e += rotl(a, 5) + (b ^ c ^ d) + 0x6ed9eba1 + SHA1_W(t); \
  b = rotl(b, 30);
#define SHA1_R3(a, b, c, d, e, t)                                       \
  e += rotl(a, 5) + (((b | c) & d) | (b & c)) + 0x8f1bbcdc + SHA1_W(t); \
  b = rotl(b, 30);
#define SHA1_R4(a, b, c, d, e, t)                         \
  e += rotl(a, 5) + (b ^ c ^ d) + 0xca62c1d6 + SHA1_W(t); \
  b = rotl(b, 30);
#define SHA1_FIVE(R, t)   \
  R(a, b, c, d, e, t)     \
  R(e, a, b, c, d, t + 1) \
  R(d, e, a, b, c, t + 2) \
  R(c, d, e, a, b, t + 3) \
  R(b, c, d, e, a, t + 4)

void sha1_transform(uint32_t state[5], const unsigned char block[64]) {
  uint32_t w[16];
  for (int i = 0; i < 16; i++) w[i] = load_be32(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];

  SHA1_FIVE(SHA1_R0, 0)
  SHA1_FIVE(SHA1_R0, 5)
  SHA1_FIVE(SHA1_R0, 10)
  SHA1_R0(a, b, c, d, e, 15)
  SHA1_R1(e, a, b, c, d, 16)
  SHA1_R1(d, e, a, b, c, 17)
  SHA1_R1(c, d, e, a, b, 18)
  SHA1_R1(b, c, d, e, a, 19)
  SHA1_FIVE(SHA1_R2, 20)
  SHA1_FIVE(SHA1_R2, 25)
  SHA1_FIVE(SHA1_R2, 30)
  SHA1_FIVE(SHA1_R2, 35)
  SHA1_FIVE(SHA1_R3, 40)
  SHA1_FIVE(SHA1_R3, 45)
  SHA1_FIVE(SHA1_R3, 50)
  SHA1_FIVE(SHA1_R3, 55)
  SHA1_FIVE(SHA1_R4, 60)
  SHA1_FIVE(SHA1_R4, 65)
  SHA1_FIVE(SHA1_R4, 70)
  SHA1_FIVE(SHA1_R4, 75)

  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

}  // namespace

sha1_context::sha1_context() : count_lo(0), count_hi(0) {
  state[0] = 0x67452301;
  state[1] = 0xefcdab89;
  state[2] = 0x98badcfe;
  state[3] = 0x10325476;
  state[4] = 0xc3d2e1f0;
}

void sha1_context::update(const void* data, unsigned len) {
  hash_blocks_update(state, buffer, count_lo, count_hi, data, len,
                     sha1_transform);
}

void sha1_context::final_bytes(unsigned char out[20]) {
  static const unsigned char padding[64] = {0x80};
  unsigned char bits[8];
  store_be32(bits, count_hi);
  store_be32(bits + 4, count_lo);
  unsigned pad = hash_blocks_padding(count_lo);
  update(padding, pad);
  update(bits, 8);
  for (int i = 0; i < 5; i++) store_be32(out + 4 * i, state[i]);
}

str sha1(const str& data) {
  sha1_context ctx;
  if (!data.empty()) ctx.update(data.data(), unsigned(data.length()));
  unsigned char digest[20];
  ctx.final_bytes(digest);
  return str(digest, 20);
}
