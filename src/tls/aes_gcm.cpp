// GCM: counter mode over AES-128 and GHASH, by bits with masks in software
// or by carry-less multiplication.
#include <immintrin.h>

#include <cstring>

#include "tls/aes.h"

namespace {

// Encrypts and authenticates data under one AES key, using counter mode and a hash in GF(2^128).
// Sealing turns the IV into a first counter block, encrypts from the block after it, then hashes
// additional data, ciphertext and their lengths into the tag. Opening derives the same counter
// block but compares the tag before it decrypts. Both need the key schedule and hash key that
// aes_gcm_init stores, so that call must come first.
struct block128 {
  uint64_t high = 0, low = 0;
};

// Reads big-endian: bytes 01 02 and six zeros give 0x0102000000000000. GHASH takes the top bit as
// the coefficient of x^0.
uint64_t load64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; i++) v = v << 8 | p[i];
  return v;
}

void store64(unsigned char* p, uint64_t v) {
  for (int i = 7; i >= 0; i--, v >>= 8) p[i] = (unsigned char)v;
}

// X times H in GF(2^128) by the bits of X, no branch on data.
block128 multiply_software(block128 x, block128 h) {
  block128 z, v = h;
  for (int i = 0; i < 128; i++) {
    uint64_t bit = i < 64 ? x.high >> (63 - i) : x.low >> (127 - i);
    // Bit 1 gives a mask of all ones, bit 0 a mask of zero, so both cases run the same
    // instructions.
    uint64_t mask = 0 - (bit & 1);
    z.high ^= v.high & mask;
    z.low ^= v.low & mask;
    // The bit shifted out becomes x^128 = 1 + x + x^2 + x^7; in this bit order those terms are the
    // top byte 0xE1.
    uint64_t carry = 0 - (v.low & 1);
    v.low = v.low >> 1 | v.high << 63;
    v.high = (v.high >> 1) ^ (0xE100000000000000ull & carry);
  }
  return z;
}

// Multiplication of byte-reflected operands with reduction.
__attribute__((target("pclmul,sse2"))) __m128i clmul_reduce(__m128i a,
                                                            __m128i b) {
  __m128i t3 = _mm_clmulepi64_si128(a, b, 0x00);
  __m128i t6 = _mm_clmulepi64_si128(a, b, 0x11);
  __m128i t4 = _mm_clmulepi64_si128(a, b, 0x10);
  __m128i t5 = _mm_clmulepi64_si128(a, b, 0x01);
  t4 = _mm_xor_si128(t4, t5);
  t5 = _mm_slli_si128(t4, 8);
  t4 = _mm_srli_si128(t4, 8);
  t3 = _mm_xor_si128(t3, t5);
  t6 = _mm_xor_si128(t6, t4);
  // The product of reflected operands sits one bit too low, so all 256 bits move left by one; t9
  // carries the bit that crosses from t3 into t6.
  __m128i t7 = _mm_srli_epi32(t3, 31);
  __m128i t8 = _mm_srli_epi32(t6, 31);
  t3 = _mm_slli_epi32(t3, 1);
  t6 = _mm_slli_epi32(t6, 1);
  __m128i t9 = _mm_srli_si128(t7, 12);
  t8 = _mm_slli_si128(t8, 4);
  t7 = _mm_slli_si128(t7, 4);
  t3 = _mm_or_si128(t3, t7);
  t6 = _mm_or_si128(t6, t8);
  t6 = _mm_or_si128(t6, t9);
  // First reduction phase, folding the low half into itself. The part kept in t8 is added only in
  // the second phase, with the right shifts.
  t7 = _mm_slli_epi32(t3, 31);
  t8 = _mm_slli_epi32(t3, 30);
  t9 = _mm_slli_epi32(t3, 25);
  t7 = _mm_xor_si128(t7, t8);
  t7 = _mm_xor_si128(t7, t9);
  t8 = _mm_srli_si128(t7, 4);
  t7 = _mm_slli_si128(t7, 12);
  t3 = _mm_xor_si128(t3, t7);
  __m128i t2 = _mm_srli_epi32(t3, 1);
  t4 = _mm_srli_epi32(t3, 2);
  t5 = _mm_srli_epi32(t3, 7);
  t2 = _mm_xor_si128(t2, t4);
  t2 = _mm_xor_si128(t2, t5);
  t2 = _mm_xor_si128(t2, t8);
  t3 = _mm_xor_si128(t3, t2);
  return _mm_xor_si128(t6, t3);
}

// The reflected form of a block is its two words, low word first.
__attribute__((target("pclmul,sse2"))) block128 multiply_instructions(
    block128 x, block128 h) {
  __m128i a = _mm_set_epi64x((long long)x.high, (long long)x.low);
  __m128i b = _mm_set_epi64x((long long)h.high, (long long)h.low);
  __m128i r = clmul_reduce(a, b);
  block128 out;
  out.low = (uint64_t)_mm_cvtsi128_si64(r);
  out.high = (uint64_t)_mm_cvtsi128_si64(_mm_srli_si128(r, 8));
  return out;
}

struct ghash {
  block128 y, h;
  bool instructions;
  void block(const unsigned char* p, int n) {
    unsigned char b[16] = {0};
    // n is at most 16; a 4-byte tail is hashed with 12 zeros after it.
    std::memcpy(b, p, size_t(n));
    y.high ^= load64(b);
    y.low ^= load64(b + 8);
    y = instructions ? multiply_instructions(y, h) : multiply_software(y, h);
  }
  void data(const unsigned char* p, int n) {
    for (int pos = 0; pos < n; pos += 16)
      block(p + pos, n - pos < 16 ? n - pos : 16);
  }
  // Takes bytes and hashes bits, so 20 bytes count as 160. It must come last; it tells padding
  // zeros from real ones.
  void lengths(uint64_t a, uint64_t c) {
    unsigned char b[16];
    store64(b, a * 8);
    store64(b + 8, c * 8);
    block(b, 16);
  }
};

ghash start_hash(const aes_gcm& gcm) {
  ghash g;
  g.h.high = gcm.h_high;
  g.h.low = gcm.h_low;
  g.instructions = gcm.key.instructions;
  return g;
}

// The first counter block J0 of an IV.
void first_counter(const aes_gcm& gcm, const unsigned char* iv, int n,
                   unsigned char j0[16]) {
  if (n == 12) {
    std::memcpy(j0, iv, 12);
    j0[12] = j0[13] = j0[14] = 0;
    j0[15] = 1;
    return;
  }
  ghash g = start_hash(gcm);
  g.data(iv, n);
  g.lengths(0, uint64_t(n));
  store64(j0, g.y.high);
  store64(j0 + 8, g.y.low);
}

void counter_crypt(const aes_gcm& gcm, const unsigned char j0[16],
                   const unsigned char* in, int n, unsigned char* out) {
  unsigned char counter[16], stream[16];
  std::memcpy(counter, j0, 16);
  uint32_t c = uint32_t(counter[12]) << 24 | counter[13] << 16 |
               counter[14] << 8 | counter[15];
  for (int pos = 0; pos < n; pos += 16) {
    // Raised before use, because the encrypted J0 itself masks the tag: with a 12-byte IV the
    // first data block uses counter 2. Only the low 32 bits count, wrapping without a carry into
    // the first 12 bytes.
    c++;
    counter[12] = (unsigned char)(c >> 24);
    counter[13] = (unsigned char)(c >> 16);
    counter[14] = (unsigned char)(c >> 8);
    counter[15] = (unsigned char)c;
    aes128_encrypt(gcm.key, counter, stream);
    int m = n - pos < 16 ? n - pos : 16;
    for (int i = 0; i < m; i++) out[pos + i] = in[pos + i] ^ stream[i];
  }
}

void compute_tag(const aes_gcm& gcm, const unsigned char j0[16],
                 const unsigned char* aad, int aad_length,
                 const unsigned char* cipher, int n, unsigned char tag[16]) {
  ghash g = start_hash(gcm);
  g.data(aad, aad_length);
  g.data(cipher, n);
  g.lengths(uint64_t(aad_length), uint64_t(n));
  unsigned char s[16], e[16];
  store64(s, g.y.high);
  store64(s + 8, g.y.low);
  aes128_encrypt(gcm.key, j0, e);
  for (int i = 0; i < 16; i++) tag[i] = s[i] ^ e[i];
}

}  // namespace

void aes_gcm_init(aes_gcm& gcm, const unsigned char raw[16]) {
  aes128_expand(gcm.key, raw);
  unsigned char zero[16] = {0}, h[16];
  aes128_encrypt(gcm.key, zero, h);
  gcm.h_high = load64(h);
  gcm.h_low = load64(h + 8);
}

void aes_gcm_seal(const aes_gcm& gcm, const unsigned char* iv, int iv_length,
                  const unsigned char* aad, int aad_length,
                  const unsigned char* in, int n, unsigned char* out,
                  unsigned char tag[16]) {
  unsigned char j0[16];
  first_counter(gcm, iv, iv_length, j0);
  // Must run before compute_tag, which reads the ciphertext from out.
  counter_crypt(gcm, j0, in, n, out);
  compute_tag(gcm, j0, aad, aad_length, out, n, tag);
}

bool aes_gcm_open(const aes_gcm& gcm, const unsigned char* iv, int iv_length,
                  const unsigned char* aad, int aad_length,
                  const unsigned char* in, int n, unsigned char* out,
                  const unsigned char* tag, int tag_length) {
  unsigned char j0[16], expected[16];
  first_counter(gcm, iv, iv_length, j0);
  // Runs before decryption, which would overwrite the ciphertext when in and out are the same
  // buffer.
  compute_tag(gcm, j0, aad, aad_length, in, n, expected);
  unsigned char diff = 0;
  // Differences are gathered without an early exit, so the time does not tell where the first
  // mismatch lies.
  for (int i = 0; i < tag_length && i < 16; i++) diff |= expected[i] ^ tag[i];
  // The length is tested as well, since a tag_length of 0 would compare nothing and leave diff at
  // 0.
  if (diff != 0 || tag_length < 1 || tag_length > 16) {
    if (n > 0) std::memset(out, 0, size_t(n));
    return false;
  }
  counter_crypt(gcm, j0, in, n, out);
  return true;
}
