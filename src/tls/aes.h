// AES-128 encryption (FIPS-197) and AES-128-GCM (NIST SP 800-38D). Both run
// in constant time: with the processor's AES and carry-less multiply
// instructions where it has them, else in software forms without tables
// indexed by secret data. Contexts are plain values; no lock, no global
// but the instruction switch.
#pragma once

#include <cstdint>

struct aes128_key {
  unsigned char round_keys[176];
  bool instructions = false;  // the AES instructions encrypt
};

// True when the processor has AES and carry-less multiply instructions and
// they are not switched off.
bool aes_instructions_available();
// Switches the instruction path off (false) or back on where the processor
// has it; for tests comparing both paths. Affects contexts made afterwards.
void set_aes_instructions(bool use);

// Expands a 16-byte key.
void aes128_expand(aes128_key& key, const unsigned char raw[16]);
// Encrypts one 16-byte block; in and out may be the same.
void aes128_encrypt(const aes128_key& key, const unsigned char in[16],
                    unsigned char out[16]);

struct aes_gcm {
  aes128_key key;
  uint64_t h_high = 0, h_low = 0;  // the hash key E(K, 0)
};

// Sets up a GCM context for a 16-byte key.
void aes_gcm_init(aes_gcm& gcm, const unsigned char raw[16]);
// Encrypts n bytes of in to out (may be the same) and writes the 16-byte tag
// over aad and the ciphertext; iv of any length above 0.
void aes_gcm_seal(const aes_gcm& gcm, const unsigned char* iv, int iv_length,
                  const unsigned char* aad, int aad_length,
                  const unsigned char* in, int n, unsigned char* out,
                  unsigned char tag[16]);
// Checks the first tag_length (1 to 16) bytes of tag in constant time and
// decrypts n bytes to out. False when the tag does not hold: out is then
// zeroed and nothing of the plaintext is given.
bool aes_gcm_open(const aes_gcm& gcm, const unsigned char* iv, int iv_length,
                  const unsigned char* aad, int aad_length,
                  const unsigned char* in, int n, unsigned char* out,
                  const unsigned char* tag, int tag_length);
