// AES-128 of FIPS-197 with the tables computed at start-up.
#include "media/codecs/aes.h"

namespace {

uint8_t sbox[256];
uint32_t round_tables[4][256];

uint8_t times2(uint8_t x) {
  return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1B : 0));
}

uint8_t rotl8(uint8_t x, int n) { return uint8_t((x << n) | (x >> (8 - n))); }

uint32_t rotr32(uint32_t x, int n) {
  return n == 0 ? x : (x >> n) | (x << (32 - n));
}

// Stores v unless the word already holds it (see aes_init_tables).
template <class T>
void store_if_changed(T& slot, T v) {
  if (slot != v) slot = v;
}

uint32_t get32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 |
         p[3];
}

void put32(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

uint32_t sub_word(uint32_t w) {
  return uint32_t(sbox[w >> 24]) << 24 |
         uint32_t(sbox[(w >> 16) & 0xFF]) << 16 |
         uint32_t(sbox[(w >> 8) & 0xFF]) << 8 | sbox[w & 0xFF];
}

}  // namespace

void aes_init_tables() {
  // Powers of the generator 3 give the multiplicative inverses.
  uint8_t power[256], logarithm[256] = {0};
  uint8_t p = 1;
  for (int i = 0; i < 255; ++i) {
    power[i] = p;
    logarithm[p] = uint8_t(i);
    p = uint8_t(p ^ times2(p));
  }
  for (int x = 0; x < 256; ++x) {
    uint8_t inverse = x == 0 ? 0 : power[(255 - logarithm[x]) % 255];
    uint8_t s = uint8_t(inverse ^ rotl8(inverse, 1) ^ rotl8(inverse, 2) ^
                        rotl8(inverse, 3) ^ rotl8(inverse, 4) ^ 0x63);
    store_if_changed(sbox[x], s);
    uint8_t s2 = times2(s);
    uint8_t s3 = uint8_t(s2 ^ s);
    uint32_t word =
        uint32_t(s2) << 24 | uint32_t(s) << 16 | uint32_t(s) << 8 | s3;
    for (int t = 0; t < 4; ++t)
      store_if_changed(round_tables[t][x], rotr32(word, 8 * t));
  }
}

uint8_t aes_sbox(uint8_t x) { return sbox[x]; }

uint32_t aes_round_table(int t, uint8_t x) { return round_tables[t & 3][x]; }

void aes_expand_key(aes_key& out, const unsigned char key[16]) {
  uint32_t* w = out.round_keys;
  for (int i = 0; i < 4; ++i) w[i] = get32(key + 4 * i);
  uint8_t rcon = 1;
  for (int i = 4; i < 44; ++i) {
    uint32_t t = w[i - 1];
    if (i % 4 == 0) {
      t = sub_word((t << 8) | (t >> 24)) ^ (uint32_t(rcon) << 24);
      rcon = times2(rcon);
    }
    w[i] = w[i - 4] ^ t;
  }
}

void aes_encrypt_block(const aes_key& key, const unsigned char in[16],
                       unsigned char out[16]) {
  const uint32_t* rk = key.round_keys;
  const uint32_t* t0 = round_tables[0];
  const uint32_t* t1 = round_tables[1];
  const uint32_t* t2 = round_tables[2];
  const uint32_t* t3 = round_tables[3];
  uint32_t s0 = get32(in) ^ rk[0];
  uint32_t s1 = get32(in + 4) ^ rk[1];
  uint32_t s2 = get32(in + 8) ^ rk[2];
  uint32_t s3 = get32(in + 12) ^ rk[3];
  for (int round = 1; round < 10; ++round) {
    rk += 4;
    uint32_t n0 = t0[s0 >> 24] ^ t1[(s1 >> 16) & 0xFF] ^ t2[(s2 >> 8) & 0xFF] ^
                  t3[s3 & 0xFF] ^ rk[0];
    uint32_t n1 = t0[s1 >> 24] ^ t1[(s2 >> 16) & 0xFF] ^ t2[(s3 >> 8) & 0xFF] ^
                  t3[s0 & 0xFF] ^ rk[1];
    uint32_t n2 = t0[s2 >> 24] ^ t1[(s3 >> 16) & 0xFF] ^ t2[(s0 >> 8) & 0xFF] ^
                  t3[s1 & 0xFF] ^ rk[2];
    uint32_t n3 = t0[s3 >> 24] ^ t1[(s0 >> 16) & 0xFF] ^ t2[(s1 >> 8) & 0xFF] ^
                  t3[s2 & 0xFF] ^ rk[3];
    s0 = n0;
    s1 = n1;
    s2 = n2;
    s3 = n3;
  }
  rk += 4;
  auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
    return (uint32_t(sbox[a >> 24]) << 24 |
            uint32_t(sbox[(b >> 16) & 0xFF]) << 16 |
            uint32_t(sbox[(c >> 8) & 0xFF]) << 8 | sbox[d & 0xFF]) ^
           k;
  };
  put32(out, last(s0, s1, s2, s3, rk[0]));
  put32(out + 4, last(s1, s2, s3, s0, rk[1]));
  put32(out + 8, last(s2, s3, s0, s1, rk[2]));
  put32(out + 12, last(s3, s0, s1, s2, rk[3]));
}
