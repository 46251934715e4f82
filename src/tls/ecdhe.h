// The named groups of TLS 1.2 ECDHE: X25519 and secp256r1 (P-256), their
// private values, public shares and shared secrets by group code. Pure
// functions apart from the kernel's generator; no lock.
#pragma once

#include "foundation/str.h"

constexpr int tls_group_secp256r1 = 0x0017;
constexpr int tls_group_x25519 = 0x001D;

// The length of a public share of group (32 or 65); 0 for another group.
int ecdhe_share_bytes(int group);
// A fresh private value of group, from secret_random_bytes.
str ecdhe_new_private(int group);
// The public share of a private value as it travels in a key exchange.
str ecdhe_public(int group, const str& private_value);
// The pre-master secret from own private value and the peer's share;
// false (out cleared) for a share of the wrong length, a P-256 point off
// the curve, or an X25519 result of all zero.
bool ecdhe_shared(int group, const str& private_value, const str& share,
                  str& out);
