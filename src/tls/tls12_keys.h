// The TLS 1.2 key schedule over SHA-256: HMAC, the pseudo-random function,
// the master secret (plain and extended) and the Finished verify data.
// Pure functions; no lock.
#pragma once

#include "foundation/str.h"

// HMAC-SHA-256 (32 raw bytes); a key longer than 64 bytes is hashed first.
str hmac_sha256(const str& key, const str& message);
// RFC 5246 PRF: n bytes of P_SHA256(secret, label + seed).
str tls12_prf(const str& secret, const char* label, const str& seed, int n);
// 48 bytes: from the hello randoms, or with extended true from the hash of
// the handshake messages up to the ClientKeyExchange (RFC 7627).
str tls12_master_secret(const str& pre_master, bool extended,
                        const str& client_random, const str& server_random,
                        const str& handshake_messages);
// The 12-byte Finished verify data of the client (client true) or server.
str tls12_verify_data(const str& master_secret, bool client,
                      const str& handshake_messages);
