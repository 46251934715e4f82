// TLS 1.0 PRF, master secret and Finished data.
#include "tls/tls_keys.h"

#include "foundation/hash.h"

// Derives TLS 1.0 secrets by running MD5 and SHA-1 side by side in tls_prf, on which the master
// secret and the verify data are built with their own labels. A 48-byte secret splits into 24 and
// 24 bytes, one of 5 into 3 and 3.
str tls_prf(const str& secret, const char* label, const str& seed, int n) {
  int half = (secret.length() + 1) / 2;
  str s1 = secret.left(half);
  str s2 = secret.right(half);
  str label_seed = str(label) + seed;
  str a = p_hash_md5(s1, label_seed, n).left(n);
  str b = p_hash_sha1(s2, label_seed, n).left(n);
  return a ^ b;
}

str tls_master_secret(const str& pre_master, const str& client_random,
                      const str& server_random) {
  return tls_prf(pre_master, "master secret", client_random + server_random,
                 48);
}

str tls_verify_data(const str& master_secret, bool client,
                    const str& handshake_messages) {
  str digests = md5(handshake_messages) + sha1(handshake_messages);
  return tls_prf(master_secret, client ? "client finished" : "server finished",
                 digests, 12);
}

bool equal_constant_time(const str& a, const str& b) {
  if (a.length() != b.length()) return false;
  const unsigned char* x = (const unsigned char*)a.data();
  const unsigned char* y = (const unsigned char*)b.data();
  unsigned char diff = 0;
  // Gathers differences without leaving early, so the work does not show where the first one is.
  for (int i = 0; i < a.length(); i++) diff |= x[i] ^ y[i];
  return diff == 0;
}
