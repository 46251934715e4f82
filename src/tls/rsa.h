// RSA with PKCS#1 v1.5 blocks on the integers of bigint.h: the key record,
// the public and private operations, type-1 signature blocks, signatures
// over a SHA-1 or SHA-256 digest, key generation and exponentiation on
// hexadecimal texts.
//
// The private operation is hardened against timing and faults: the input is
// blinded with a fresh random factor, both CRT exponentiations use the
// fixed-window bigint_exptmod_fixed, and the result is checked with the
// public exponent before it leaves. Public operations use the plain
// sliding-window exponentiation.
//
// Nothing logs. The functions keep no state and are reentrant; a key record
// is read without a lock (its owner separates rebuilds from readers). Stack
// use is up to about 200 KB (the exponentiation tables).
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "tls/bigint.h"

constexpr int rsa_key_private = 0;      // private operation with d
constexpr int rsa_key_public = 1;       // e and n only
constexpr int rsa_key_private_crt = 2;  // private operation with the CRT parts

struct rsa_key_record {
  int32_t type;
  bigint e;   // public exponent
  bigint d;   // private exponent
  bigint n;   // modulus p q
  bigint qp;  // q (q^-1 mod p): 1 modulo p, 0 modulo q
  bigint pq;  // p (p^-1 mod q): 0 modulo p, 1 modulo q
  bigint dp;  // d mod (p - 1)
  bigint dq;  // d mod (q - 1)
  bigint p;
  bigint q;
};

namespace tls {
// The server's key: zero (every private operation fails) until built.
extern rsa_key_record rkey;
}  // namespace tls

constexpr int rsa_digest_sha1 = 1;    // 20-byte digest
constexpr int rsa_digest_sha256 = 2;  // 32-byte digest

// The public (public_op 1) or private (0) operation on the big-endian
// number in the n input bytes. 1 on success with the result written
// big-endian without leading zero bytes and *capacity set to its length
// (0 for a result of 0); 0 on failure (public key for a private operation,
// input above the modulus, a key whose numbers are zero or damaged, a
// result longer than *capacity), the output then untouched.
int rsa_modexp(const unsigned char* input, int n, unsigned char* output,
               int* capacity, int public_op, const rsa_key_record& key);

// The private operation on the first count bytes of data, as big-endian
// bytes without leading zeros (a type-2 block comes back from its 02 byte
// on); the empty str on failure. The padding is not examined.
str rsa_private_raw(const str& data, int count, const rsa_key_record& key);

// The private operation on the PKCS#1 v1.5 type-1 block around data:
// 00 01, FF bytes, 00, data, as long as the modulus (k bytes). Returns
// exactly k bytes; the empty str for data longer than k - 3 or a failure.
str rsa_sign_block(const str& data, const rsa_key_record& key);

// Builds a CRT private key from the public exponent and the two primes
// (hexadecimal texts). 1 on success (type rsa_key_private_crt); 0 when an
// inverse is missing, the numbers of the key then zero and its type kept.
int rsa_key_from_primes(const str& e, const str& p, const str& q,
                        rsa_key_record& key);

// base^exponent mod modulus, all hexadecimal texts, as big-endian bytes
// without leading zeros; the empty str for a result of 0 or a failure.
str modexp_hex(const str& base, const str& exponent, const str& modulus);

// A public key record from big-endian modulus and exponent bytes; 1, or 0
// for a zero or oversized number.
int rsa_public_key(const str& modulus, const str& exponent,
                   rsa_key_record& key);

// Generates a key of bits bits (even, 512 to 4096) with e = 65537 from the
// kernel's generator: random primes of bits / 2 bits with the top two bits
// set, trial division and 40 Miller-Rabin rounds, |p - q| > 2^(bits/2-100).
// 1 on success; 0 otherwise, the record as rsa_key_from_primes leaves it.
int rsa_generate_key(int bits, rsa_key_record& key);

// The PKCS#1 v1.5 signature (k bytes) of a SHA-1 or SHA-256 digest with its
// DigestInfo; the empty str for a digest of the wrong length or a failure.
str rsa_sign_digest(int digest_kind, const str& digest,
                    const rsa_key_record& key);
// 1 when signature is the signature of digest under the public part of
// key: the expected block is built and all k bytes compared. 0 otherwise.
int rsa_verify_digest(int digest_kind, const str& digest, const str& signature,
                      const rsa_key_record& key);
