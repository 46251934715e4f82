// AES-128 with a software form whose S-box is computed (inversion in
// GF(2^8) and the affine map) and an AES-NI form.
#include "tls/aes.h"

#include <immintrin.h>

#include <cstring>

namespace {

bool use_instructions = true;

// The answer is determined once and kept. Both processor features are required, although the code
// here uses only the AES one.
bool processor_has_instructions() {
  static const bool has =
      __builtin_cpu_supports("aes") && __builtin_cpu_supports("pclmul");
  return has;
}

uint8_t xtime(uint8_t a) {
  // Doubles a in GF(2^8). The top bit becomes a mask of all zeros or all ones, so 0x1B is added
  // only when a bit is shifted out: 0x80 gives 0x1B, 0x40 gives 0x80.
  return uint8_t((a << 1) ^ (0x1B & (0u - (a >> 7))));
}

uint8_t gf_mul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; i++) {
    // A mask made from the low bit of b adds a or nothing, so no branch depends on the data.
    r ^= uint8_t(a & (0u - (b & 1)));
    a = xtime(a);
    b >>= 1;
  }
  return r;
}

// x^254, the inverse (0 for 0), then the affine map.
uint8_t sub_byte(uint8_t x) {
  // The exponents add up: 12 + 3 = 15, four squarings lead to 240, then 240 + 12 + 2 = 254.
  uint8_t x2 = gf_mul(x, x), x3 = gf_mul(x2, x), x6 = gf_mul(x3, x3),
          x12 = gf_mul(x6, x6), x15 = gf_mul(x12, x3), x30 = gf_mul(x15, x15),
          x60 = gf_mul(x30, x30), x120 = gf_mul(x60, x60),
          x240 = gf_mul(x120, x120), x252 = gf_mul(x240, x12),
          b = gf_mul(x252, x2);
  auto rotl = [](uint8_t v, int n) {
    return uint8_t((v << n) | (v >> (8 - n)));
  };
  // Input 0 has b = 0 and gives 0x63; input 1 has b = 1, the rotations combine to 0x1F, and the
  // result is 0x7C.
  return uint8_t(b ^ rotl(b, 1) ^ rotl(b, 2) ^ rotl(b, 3) ^ rotl(b, 4) ^ 0x63);
}

void encrypt_software(const unsigned char* rk, const unsigned char* in,
                      unsigned char* out) {
  uint8_t s[16];
  for (int i = 0; i < 16; i++) s[i] = in[i] ^ rk[i];
  for (int round = 1; round <= 10; round++) {
    uint8_t t[16];
    // SubBytes and ShiftRows: column c row r takes column c + r.
    for (int c = 0; c < 4; c++)
      for (int r = 0; r < 4; r++)
        t[4 * c + r] = sub_byte(s[4 * ((c + r) % 4) + r]);
    // MixColumns is left out of the tenth round, as AES requires; aesenclast does the same in the
    // other form.
    if (round < 10) {
      for (int c = 0; c < 4; c++) {
        uint8_t* col = t + 4 * c;
        uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        // Since all contains every byte of the column, a0 ^ all ^ xtime(a0 ^ a1) equals 2*a0 +
        // 3*a1 + a2 + a3 in the field.
        uint8_t all = a0 ^ a1 ^ a2 ^ a3;
        col[0] = a0 ^ all ^ xtime(a0 ^ a1);
        col[1] = a1 ^ all ^ xtime(a1 ^ a2);
        col[2] = a2 ^ all ^ xtime(a2 ^ a3);
        col[3] = a3 ^ all ^ xtime(a3 ^ a0);
      }
    }
    for (int i = 0; i < 16; i++) s[i] = t[i] ^ rk[16 * round + i];
  }
  std::memcpy(out, s, 16);
}

// The target attribute permits AES instructions in this function alone, so it may be called only
// after the processor check.
__attribute__((target("aes,sse2"))) void encrypt_instructions(
    const unsigned char* rk, const unsigned char* in, unsigned char* out) {
  __m128i b = _mm_loadu_si128((const __m128i*)in);
  b = _mm_xor_si128(b, _mm_loadu_si128((const __m128i*)rk));
  for (int round = 1; round < 10; round++)
    b = _mm_aesenc_si128(b, _mm_loadu_si128((const __m128i*)(rk + 16 * round)));
  b = _mm_aesenclast_si128(b, _mm_loadu_si128((const __m128i*)(rk + 160)));
  _mm_storeu_si128((__m128i*)out, b);
}

}  // namespace

bool aes_instructions_available() {
  return use_instructions && processor_has_instructions();
}

void set_aes_instructions(bool use) { use_instructions = use; }

void aes128_expand(aes128_key& key, const unsigned char raw[16]) {
  unsigned char* w = key.round_keys;
  std::memcpy(w, raw, 16);
  uint8_t rcon = 1;
  // 44 words of 4 bytes make the 11 round keys. Every fourth word is first rotated, substituted
  // and combined with rcon, which doubles in the field each time: 1, 2, 4 up to 0x80, then 0x1B
  // and 0x36.
  for (int i = 4; i < 44; i++) {
    uint8_t t[4];
    std::memcpy(t, w + 4 * (i - 1), 4);
    if (i % 4 == 0) {
      uint8_t first = t[0];
      t[0] = uint8_t(sub_byte(t[1]) ^ rcon);
      t[1] = sub_byte(t[2]);
      t[2] = sub_byte(t[3]);
      t[3] = sub_byte(first);
      rcon = xtime(rcon);
    }
    for (int j = 0; j < 4; j++) w[4 * i + j] = w[4 * (i - 4) + j] ^ t[j];
  }
  // The choice is stored with the key, so a later set_aes_instructions does not affect keys
  // already expanded. Both forms read the same round key bytes.
  key.instructions = aes_instructions_available();
}

void aes128_encrypt(const aes128_key& key, const unsigned char in[16],
                    unsigned char out[16]) {
  if (key.instructions)
    encrypt_instructions(key.round_keys, in, out);
  else
    encrypt_software(key.round_keys, in, out);
}
