// Random bytes for the TLS handshake, from the kernel's generator
// (secret_random_bytes), never from rand. Safe on any thread.
#pragma once

#include "foundation/str.h"

// 4 n random bytes; n of 0 or less gives the empty str.
str random_bytes4(int n);
// The same as random_bytes4 (n): 7 gives a hello random's 28 bytes, 8 a
// 32-byte session id.
str random_session_id(int n);
// n random bytes, none of them 00 or FF (pre-master secret, PKCS#1 type 2
// padding).
str random_nonzero_bytes(int n);
