// DES (FIPS 46-3) and triple DES in EDE form with three keys, and the CBC
// context that the record layer uses with them. Table-driven: eight SP
// tables, round keys pre-cut into two words each.
//
// Blocks are 8 bytes in str values: a shorter input reads as if followed by
// zero bytes; an output str grows to 8 bytes when shorter and keeps any bytes
// beyond the first 8. Nothing pads, authenticates or logs. A context belongs
// to one owner; the functions keep no state of their own.
#pragma once

#include <cstdint>

#include "foundation/str.h"

struct cbc_cipher {
  int block_length = 0;  // 8 after a successful cbc_cipher_init
  str iv;                // chaining value: the last ciphertext block
  uint32_t des_encrypt[32] = {};
  uint32_t des_decrypt[32] = {};
  uint32_t des3_encrypt[3][32] = {};  // E(K1), D(K2), E(K3)
  uint32_t des3_decrypt[3][32] = {};  // D(K3), E(K2), D(K1)
};

// One key schedule (16 round keys, two words each) of an 8-byte key, in
// encryption order (decrypt false) or reversed.
void des_key_schedule(const unsigned char key[8], bool decrypt,
                      uint32_t schedule[32]);

// 1 after writing the DES schedules of ctx; 0, with nothing written, for a
// key length other than 8 or rounds other than 0 and 16 (0 means 16).
int des_setup(const unsigned char* key, int key_length, int rounds,
              cbc_cipher& ctx);
// 1 after writing the six triple-DES schedules; 0 for a key length other
// than 24 (K1, K2, K3) or rounds other than 0 and 16.
int des3_setup(const unsigned char* key, int key_length, int rounds,
               cbc_cipher& ctx);

void des_encrypt_block(const str& input, str& output, const cbc_cipher& ctx);
void des_decrypt_block(const str& input, str& output, const cbc_cipher& ctx);
void des3_encrypt_block(const str& input, str& output, const cbc_cipher& ctx);
void des3_decrypt_block(const str& input, str& output, const cbc_cipher& ctx);

// Sets ctx up for DES (triple false) or triple DES; on success block length
// 8 and chaining value iv, result 1. On failure 0, block length and chaining
// value unchanged.
int cbc_cipher_init(const str& iv, const unsigned char* key, int key_length,
                    int rounds, cbc_cipher& ctx, bool triple);
// One CBC step; triple must be what cbc_cipher_init was given. 1 on
// success, 0 for a block length outside 0 to 20 (nothing changed). The
// chaining value becomes the ciphertext block.
int cbc_encrypt_block(const str& plaintext, str& output, cbc_cipher& ctx,
                      bool triple);
int cbc_decrypt_block(const str& ciphertext, str& output, cbc_cipher& ctx,
                      bool triple);

// CBC over n bytes in place (n a multiple of 8), the chain starting from and
// ending in ctx.iv; the schedules of cbc_cipher_init are used. The record
// layer's bulk path: no str per block.
void cbc_crypt_buffer(unsigned char* data, int n, cbc_cipher& ctx, bool triple,
                      bool decrypt);
