// ECDHE by group code over x25519.h and p256.h.
#include "tls/ecdhe.h"

#include "foundation/text_util.h"
#include "tls/p256.h"
#include "tls/x25519.h"

int ecdhe_share_bytes(int group) {
  if (group == tls_group_x25519) return 32;
  if (group == tls_group_secp256r1) return p256_point_bytes;
  return 0;
}

str ecdhe_new_private(int group) {
  return group == tls_group_secp256r1 ? p256_new_private()
                                      : secret_random_bytes(32);
}

str ecdhe_public(int group, const str& private_value) {
  return group == tls_group_secp256r1 ? p256_public(private_value)
                                      : x25519_public(private_value);
}

bool ecdhe_shared(int group, const str& private_value, const str& share,
                  str& out) {
  out.clear();
  if (share.length() != ecdhe_share_bytes(group)) return false;
  if (group == tls_group_secp256r1)
    return p256_shared(private_value, share, out);
  return x25519(private_value, share, out);
}
