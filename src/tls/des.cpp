// DES and triple DES, table-driven, with the CBC steps.
#include "tls/des.h"

#include <cstring>

namespace {

constexpr unsigned char sbox[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,
     0,  15, 7,  4, 14, 2,  13, 1,  10, 6,  12, 11, 9,  5,  3, 8,
     4,  1,  14, 8, 13, 6,  2,  11, 15, 12, 9,  7,  3,  10, 5, 0,
     15, 12, 8,  2, 4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6, 13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0, 5,  10,
     3,  13, 4,  7,  15, 2,  8,  14, 12, 0, 1,  10, 6,  9, 11, 5,
     0,  14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,  9,  3, 2,  15,
     13, 8,  10, 1,  3,  15, 4,  2,  11, 6, 7,  12, 0,  5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,
     13, 7,  0,  9,  3, 4,  6,  10, 2,  8,  5,  14, 12, 11, 15, 1,
     13, 6,  4,  9,  8, 15, 3,  0,  11, 1,  2,  12, 5,  10, 14, 7,
     1,  10, 13, 0,  6, 9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8, 5,  11, 12, 4,  15,
     13, 8,  11, 5, 6,  15, 0,  3,  4,  7, 2, 12, 1,  10, 14, 9,
     10, 6,  9,  0, 12, 11, 7,  13, 15, 1, 3, 14, 5,  2,  8,  4,
     3,  15, 0,  6, 10, 1,  13, 8,  9,  4, 5, 11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,
     14, 11, 2,  12, 4,  7,  13, 1,  5,  0,  15, 10, 3,  9, 8,  6,
     4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,  6,  3, 0,  14,
     11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4, 5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11,
     10, 15, 4,  2,  7, 12, 9,  5,  6,  1,  13, 14, 0,  11, 3,  8,
     9,  14, 15, 5,  2, 8,  12, 3,  7,  0,  4,  10, 1,  13, 11, 6,
     4,  3,  2,  12, 9, 5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0, 8,  13, 3,  12, 9, 7,  5,  10, 6, 1,
     13, 0,  11, 7,  4,  9, 1,  10, 14, 3,  5, 12, 2,  15, 8, 6,
     1,  4,  11, 13, 12, 3, 7,  14, 10, 15, 6, 8,  0,  5,  9, 2,
     6,  11, 13, 8,  1,  4, 10, 7,  9,  5,  0, 15, 14, 2,  3, 12},
    {13, 2,  8,  4, 6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,
     1,  15, 13, 8, 10, 3,  7,  4,  12, 5,  6,  11, 0,  14, 9,  2,
     7,  11, 4,  1, 9,  12, 14, 2,  0,  6,  10, 13, 15, 3,  5,  8,
     2,  1,  14, 7, 4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11}};

// The permutation P, output bit i (from 1, most significant first) taken
// from input bit p[i - 1].
constexpr unsigned char perm_p[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23,
                                      26, 5, 18, 31, 10, 2,  8,  24, 14, 32, 27,
                                      3,  9, 19, 13, 30, 6,  22, 11, 4,  25};

const unsigned char pc1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
    35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
    46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

const unsigned char pc2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
                               23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
                               41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
                               44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

const unsigned char cumulative_shift[16] = {1,  2,  4,  6,  8,  10, 12, 14,
                                            15, 17, 19, 21, 23, 25, 27, 28};

// SP tables: S-box k on a 6-bit group (bits in expansion order, first bit
// highest) through P, rotated left by one bit as the rounds keep the halves.
struct sp_tables {
  uint32_t t[8][64];
  constexpr sp_tables() : t() {
    for (int k = 0; k < 8; k++)
      for (int v = 0; v < 64; v++) {
        int row = ((v >> 4) & 2) | (v & 1), col = (v >> 1) & 15;
        uint32_t s = uint32_t(sbox[k][row * 16 + col]) << (28 - 4 * k);
        uint32_t out = 0;
        for (int i = 0; i < 32; i++)
          if ((s >> (32 - perm_p[i])) & 1) out |= uint32_t(1) << (31 - i);
        t[k][v] = (out << 1) | (out >> 31);
      }
  }
};
constexpr sp_tables sp;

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

inline uint32_t half_round(uint32_t r, const uint32_t* k) {
  uint32_t work = ((r << 28) | (r >> 4)) ^ k[0];
  uint32_t f = sp.t[6][work & 0x3f] | sp.t[4][(work >> 8) & 0x3f] |
               sp.t[2][(work >> 16) & 0x3f] | sp.t[0][(work >> 24) & 0x3f];
  work = r ^ k[1];
  f |= sp.t[7][work & 0x3f] | sp.t[5][(work >> 8) & 0x3f] |
       sp.t[3][(work >> 16) & 0x3f] | sp.t[1][(work >> 24) & 0x3f];
  return f;
}

// One block (two words, big-endian halves) through 16 rounds.
void des_crypt_block(uint32_t block[2], const uint32_t* keys) {
  uint32_t left = block[0], right = block[1], work;
  // Initial permutation by masked swaps.
  work = ((left >> 4) ^ right) & 0x0f0f0f0f;
  right ^= work;
  left ^= work << 4;
  work = ((left >> 16) ^ right) & 0x0000ffff;
  right ^= work;
  left ^= work << 16;
  work = ((right >> 2) ^ left) & 0x33333333;
  left ^= work;
  right ^= work << 2;
  work = ((right >> 8) ^ left) & 0x00ff00ff;
  left ^= work;
  right ^= work << 8;
  right = (right << 1) | (right >> 31);
  work = (left ^ right) & 0xaaaaaaaa;
  left ^= work;
  right ^= work;
  left = (left << 1) | (left >> 31);
  for (int round = 0; round < 8; round++) {
    left ^= half_round(right, keys);
    right ^= half_round(left, keys + 2);
    keys += 4;
  }
  // Final permutation.
  right = (right << 31) | (right >> 1);
  work = (left ^ right) & 0xaaaaaaaa;
  left ^= work;
  right ^= work;
  left = (left << 31) | (left >> 1);
  work = ((left >> 8) ^ right) & 0x00ff00ff;
  right ^= work;
  left ^= work << 8;
  work = ((left >> 2) ^ right) & 0x33333333;
  right ^= work;
  left ^= work << 2;
  work = ((right >> 16) ^ left) & 0x0000ffff;
  left ^= work;
  right ^= work << 16;
  work = ((right >> 4) ^ left) & 0x0f0f0f0f;
  left ^= work;
  right ^= work << 4;
  block[0] = right;
  block[1] = left;
}

void read_block(const str& input, uint32_t block[2]) {
  unsigned char b[8] = {};
  int n = input.length() < 8 ? input.length() : 8;
  if (n > 0) std::memcpy(b, input.data(), size_t(n));
  block[0] = load_be32(b);
  block[1] = load_be32(b + 4);
}

void write_block(const uint32_t block[2], str& output) {
  if (output.length() < 8) output.grow(8 - output.length());
  unsigned char* p = (unsigned char*)output.writable_data();
  store_be32(p, block[0]);
  store_be32(p + 4, block[1]);
}

void run(const str& input, str& output, const uint32_t* const* schedules,
         int count) {
  uint32_t block[2];
  read_block(input, block);
  for (int i = 0; i < count; i++) des_crypt_block(block, schedules[i]);
  write_block(block, output);
}

}  // namespace

void des_key_schedule(const unsigned char key[8], bool decrypt,
                      uint32_t schedule[32]) {
  unsigned char pc1m[56], pcr[56];
  for (int j = 0; j < 56; j++) {
    int bit = pc1[j] - 1;
    pc1m[j] = (key[bit >> 3] >> (7 - (bit & 7))) & 1;
  }
  for (int i = 0; i < 16; i++) {
    int shift = cumulative_shift[i];
    for (int j = 0; j < 56; j++) {
      int half = j < 28 ? 0 : 28;
      pcr[j] = pc1m[half + (j - half + shift) % 28];
    }
    // Eight 6-bit groups of the 48-bit round key.
    unsigned groups[8] = {};
    for (int j = 0; j < 48; j++)
      groups[j / 6] = (groups[j / 6] << 1) | pcr[pc2[j] - 1];
    int pos = decrypt ? 15 - i : i;
    schedule[2 * pos] =
        groups[0] << 24 | groups[2] << 16 | groups[4] << 8 | groups[6];
    schedule[2 * pos + 1] =
        groups[1] << 24 | groups[3] << 16 | groups[5] << 8 | groups[7];
  }
}

int des_setup(const unsigned char* key, int key_length, int rounds,
              cbc_cipher& ctx) {
  if (key_length != 8 || (rounds != 0 && rounds != 16)) return 0;
  des_key_schedule(key, false, ctx.des_encrypt);
  des_key_schedule(key, true, ctx.des_decrypt);
  return 1;
}

int des3_setup(const unsigned char* key, int key_length, int rounds,
               cbc_cipher& ctx) {
  if (key_length != 24 || (rounds != 0 && rounds != 16)) return 0;
  des_key_schedule(key, false, ctx.des3_encrypt[0]);
  des_key_schedule(key + 8, true, ctx.des3_encrypt[1]);
  des_key_schedule(key + 16, false, ctx.des3_encrypt[2]);
  des_key_schedule(key + 16, true, ctx.des3_decrypt[0]);
  des_key_schedule(key + 8, false, ctx.des3_decrypt[1]);
  des_key_schedule(key, true, ctx.des3_decrypt[2]);
  return 1;
}

void des_encrypt_block(const str& input, str& output, const cbc_cipher& ctx) {
  const uint32_t* s[1] = {ctx.des_encrypt};
  run(input, output, s, 1);
}

void des_decrypt_block(const str& input, str& output, const cbc_cipher& ctx) {
  const uint32_t* s[1] = {ctx.des_decrypt};
  run(input, output, s, 1);
}

void des3_encrypt_block(const str& input, str& output, const cbc_cipher& ctx) {
  const uint32_t* s[3] = {ctx.des3_encrypt[0], ctx.des3_encrypt[1],
                          ctx.des3_encrypt[2]};
  run(input, output, s, 3);
}

void des3_decrypt_block(const str& input, str& output, const cbc_cipher& ctx) {
  const uint32_t* s[3] = {ctx.des3_decrypt[0], ctx.des3_decrypt[1],
                          ctx.des3_decrypt[2]};
  run(input, output, s, 3);
}

int cbc_cipher_init(const str& iv, const unsigned char* key, int key_length,
                    int rounds, cbc_cipher& ctx, bool triple) {
  int rc = triple ? des3_setup(key, key_length, rounds, ctx)
                  : des_setup(key, key_length, rounds, ctx);
  if (rc != 1) return rc;
  ctx.block_length = 8;
  ctx.iv = iv;
  return 1;
}

int cbc_encrypt_block(const str& plaintext, str& output, cbc_cipher& ctx,
                      bool triple) {
  if (ctx.block_length < 0 || ctx.block_length > 20) return 0;
  unsigned char x[20] = {};
  for (int i = 0; i < ctx.block_length; i++)
    x[i] = (unsigned char)(plaintext[i] ^ ctx.iv[i]);
  str block(x, ctx.block_length);
  if (triple)
    des3_encrypt_block(block, output, ctx);
  else
    des_encrypt_block(block, output, ctx);
  ctx.iv = output.substr(0, 8);
  return 1;
}

int cbc_decrypt_block(const str& ciphertext, str& output, cbc_cipher& ctx,
                      bool triple) {
  str x;
  if (triple)
    des3_decrypt_block(ciphertext, x, ctx);
  else
    des_decrypt_block(ciphertext, x, ctx);
  if (ctx.block_length < 0 || ctx.block_length > 20) return 0;
  str chain = ciphertext.substr(0, ctx.block_length);
  if (output.length() < ctx.block_length)
    output.grow(ctx.block_length - output.length());
  unsigned char* p = (unsigned char*)output.writable_data();
  for (int i = 0; i < ctx.block_length; i++)
    p[i] = (unsigned char)(x[i] ^ ctx.iv[i]);
  ctx.iv = chain;
  return 1;
}

void cbc_crypt_buffer(unsigned char* data, int n, cbc_cipher& ctx, bool triple,
                      bool decrypt) {
  unsigned char chain[8] = {};
  for (int i = 0; i < 8 && i < ctx.iv.length(); i++) chain[i] = ctx.iv[i];
  const uint32_t* e[3] = {ctx.des3_encrypt[0], ctx.des3_encrypt[1],
                          ctx.des3_encrypt[2]};
  const uint32_t* d[3] = {ctx.des3_decrypt[0], ctx.des3_decrypt[1],
                          ctx.des3_decrypt[2]};
  const uint32_t* single_e[1] = {ctx.des_encrypt};
  const uint32_t* single_d[1] = {ctx.des_decrypt};
  const uint32_t* const* schedules =
      triple ? (decrypt ? d : e) : (decrypt ? single_d : single_e);
  int count = triple ? 3 : 1;
  for (int pos = 0; pos + 8 <= n; pos += 8) {
    unsigned char* b = data + pos;
    unsigned char saved[8];
    std::memcpy(saved, b, 8);
    if (!decrypt)
      for (int i = 0; i < 8; i++) b[i] ^= chain[i];
    uint32_t block[2] = {load_be32(b), load_be32(b + 4)};
    for (int i = 0; i < count; i++) des_crypt_block(block, schedules[i]);
    store_be32(b, block[0]);
    store_be32(b + 4, block[1]);
    if (decrypt) {
      for (int i = 0; i < 8; i++) b[i] ^= chain[i];
      std::memcpy(chain, saved, 8);
    } else {
      std::memcpy(chain, b, 8);
    }
  }
  ctx.iv = str(chain, 8);
}
