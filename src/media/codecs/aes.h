// AES-128 block cipher (encryption direction only, as counter mode needs),
// table driven. The tables are process-wide: aes_init_tables builds them
// before the worker threads start; after that they are only read, without
// a lock.
#pragma once

#include <cstdint>

// Builds the S-box and the four round tables. A later call computes the
// same values and writes only a value that differs, so a thread reading the
// tables meanwhile never sees a changed or torn word.
void aes_init_tables();

// The S-box entry of x (valid after aes_init_tables).
uint8_t aes_sbox(uint8_t x);
// Round table t (0 to 3) at index x: the S-box value times the MixColumns
// column (2, 1, 1, 3), rotated right by 8 * t bits.
uint32_t aes_round_table(int t, uint8_t x);

// Expanded AES-128 key: 11 round keys of four big-endian words.
struct aes_key {
  uint32_t round_keys[44];
};

// Expands a 16-byte key.
void aes_expand_key(aes_key& out, const unsigned char key[16]);
// Encrypts one 16-byte block; in and out may be the same buffer.
void aes_encrypt_block(const aes_key& key, const unsigned char in[16],
                       unsigned char out[16]);
