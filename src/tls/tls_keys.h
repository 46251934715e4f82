// The TLS 1.0 key schedule: the pseudo-random function, the master secret,
// the key block and the Finished verify data. Pure functions; no lock.
#pragma once

#include "foundation/str.h"

// RFC 2246 PRF: P_MD5 over the first half of secret XOR P_SHA1 over the
// second half (an odd middle byte in both), n bytes of label + seed.
str tls_prf(const str& secret, const char* label, const str& seed, int n);

// 48 bytes from the pre-master secret and the two hello randoms.
str tls_master_secret(const str& pre_master, const str& client_random,
                      const str& server_random);

// The verify data (12 bytes) of the Finished of the client (client true) or
// the server over the handshake messages so far.
str tls_verify_data(const str& master_secret, bool client,
                    const str& handshake_messages);

// True when a and b have the same length and bytes; the time depends on
// the length only.
bool equal_constant_time(const str& a, const str& b);
