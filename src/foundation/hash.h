// Digests and keyed digests over str values: MD5, SHA-1, SHA-256, HMAC, the
// TLS data expansion P_hash and the HTTP digest response.
//
// Every function is pure: its working state lives on the caller's stack, so
// all of them may run on any thread at the same time. Inputs are arbitrary
// bytes (NUL and bytes above 0x7F included); results are fresh str values.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// Running MD5 state. Constructed ready for use; finishing pads it, so it is
// not fed again afterwards.
struct md5_context {
  uint32_t state[4];
  uint32_t count_lo;         // message length in bits, low word
  uint32_t count_hi;         // message length in bits, high word
  unsigned char buffer[64];  // pending partial block

  md5_context();
  // Appends the bytes of data to the message.
  void update(const str& data);
  // Appends n raw bytes; n of 0 changes nothing.
  void update(const void* data, unsigned n);
  // Pads and finishes; returns the 16-byte digest.
  str final_bytes();
  // Pads and finishes; returns the digest as 32 lower-case hex digits.
  str final_hex();
  // Pads and finishes; writes the 16-byte digest to out.
  void final_raw(unsigned char out[16]);
};

// Running SHA-1 state, same life cycle as md5_context.
struct sha1_context {
  uint32_t count_lo;
  uint32_t count_hi;
  uint32_t state[5];
  unsigned char buffer[64];

  sha1_context();
  // Appends len bytes; a length of 0 changes nothing.
  void update(const void* data, unsigned len);
  // Pads and finishes; writes the digest (five big-endian words) to out.
  void final_bytes(unsigned char out[20]);
};

// Running SHA-256 state (FIPS 180-4), same life cycle as sha1_context.
struct sha256_context {
  uint32_t count_lo;
  uint32_t count_hi;
  uint32_t state[8];
  unsigned char buffer[64];

  sha256_context();
  // Appends len bytes; a length of 0 changes nothing.
  void update(const void* data, unsigned len);
  // Pads and finishes; writes the digest (eight big-endian words) to out.
  void final_bytes(unsigned char out[32]);
};

// MD5 of data: 16 raw bytes.
str md5(const str& data);
// MD5 of data as 32 lower-case hex digits.
str md5_hex(const str& data);
// SHA-1 of data: 20 raw bytes.
str sha1(const str& data);
// SHA-256 of data: 32 raw bytes.
str sha256(const str& data);

// HMAC (64-byte block) of message under key. A key longer than 64 bytes is
// replaced by its digest first; an empty key is allowed.
str hmac_md5(const str& key, const str& message);   // 16 raw bytes
str hmac_sha1(const str& key, const str& message);  // 20 raw bytes

// TLS 1.0 data expansion P_MD5 / P_SHA1 of secret and seed. Returns whole
// blocks: the smallest multiple of 16 (20) bytes that is at least n; n of 0 or
// less gives an empty result. The caller cuts what it needs.
str p_hash_md5(const str& secret, const str& seed, int n);
str p_hash_sha1(const str& secret, const str& seed, int n);

// Digest response as 32 lower-case hex digits, MD5 only:
//   HA1 = MD5(user ":" realm ":" password), HA2 = MD5(method ":" uri),
//   qop non-empty: MD5(HA1 ":" nonce ":" nc ":" cnonce ":" qop ":" HA2),
//   qop empty:     MD5(HA1 ":" nonce ":" HA2) (nc and cnonce ignored).
// Every input is hashed exactly as passed: nothing is unquoted, trimmed or
// case-mapped.
str http_digest_response(const str& nonce, const str& user, const str& realm,
                         const str& password, const str& method, const str& uri,
                         const str& qop, const str& nc, const str& cnonce);
