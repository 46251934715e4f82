// HMAC-SHA-256 and the TLS 1.2 PRF.
#include "tls/tls12_keys.h"

#include <cstring>

#include "foundation/hash.h"

// Derives TLS 1.2 secrets from one building block: hmac_sha256 feeds tls12_prf, which stretches a
// secret to the length asked for, and the master secret and verify data are PRF calls that differ
// in label, seed and length. Nothing is kept between calls.
str hmac_sha256(const str& key, const str& message) {
  str k = key.length() > 64 ? sha256(key) : key;
  unsigned char ipad[64], opad[64];
  std::memset(ipad, 0x36, 64);
  std::memset(opad, 0x5C, 64);
  // A key shorter than 64 bytes leaves the rest of both pads at 0x36 and 0x5C, which equals
  // padding the key with zeros.
  for (int i = 0; i < k.length(); i++) {
    ipad[i] ^= (unsigned char)k[i];
    opad[i] ^= (unsigned char)k[i];
  }
  unsigned char inner[32], out[32];
  sha256_context a;
  a.update(ipad, 64);
  if (!message.empty()) a.update(message.data(), unsigned(message.length()));
  a.final_bytes(inner);
  sha256_context b;
  b.update(opad, 64);
  b.update(inner, 32);
  b.final_bytes(out);
  return str(out, 32);
}

str tls12_prf(const str& secret, const char* label, const str& seed, int n) {
  str label_seed = str(label) + seed;
  str out;
  str a = label_seed;
  // Each round adds 32 bytes, so 48 bytes take two rounds with 16 dropped, and 12 bytes take one.
  while (out.length() < n) {
    a = hmac_sha256(secret, a);
    out += hmac_sha256(secret, a + label_seed);
  }
  return out.left(n);
}

str tls12_master_secret(const str& pre_master, bool extended,
                        const str& client_random, const str& server_random,
                        const str& handshake_messages) {
  if (extended)
    return tls12_prf(pre_master, "extended master secret",
                     sha256(handshake_messages), 48);
  return tls12_prf(pre_master, "master secret", client_random + server_random,
                   48);
}

str tls12_verify_data(const str& master_secret, bool client,
                      const str& handshake_messages) {
  return tls12_prf(master_secret,
                   client ? "client finished" : "server finished",
                   sha256(handshake_messages), 12);
}
