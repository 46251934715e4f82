// The server's cache of TLS sessions for resumption by session id. Entries
// live tls_session_lifetime seconds from their making (resuming does not
// extend them); at most tls_cache_limit, a new one beyond that removing the
// oldest. Every function takes tls_sessions_mutex, a leaf lock, for its own
// work only; expired entries are removed by whichever call comes next.
#pragma once

#include "foundation/str.h"

constexpr int tls_session_lifetime = 60;  // seconds
constexpr int tls_cache_limit = 10000;

struct tls_cached_session {
  str master_secret;  // 48 bytes once the full handshake completed
  int suite = 0;
  bool complete = false;  // both Finished checked
  // Made with the extended master secret (RFC 7627): such a session is
  // resumed only by a hello that offers the extension again, and a session
  // made without it never by one that offers it.
  bool extended_master = false;
};

// Makes an entry for a new full handshake under suite, with or without the
// extended master secret; returns its 32-byte session id.
str tls_cache_add(int suite, bool extended_master);
// The entry of id when it exists, has not expired and completed its full
// handshake.
bool tls_cache_find(const str& id, tls_cached_session& entry);
// Marks the entry of id complete with its master secret.
void tls_cache_complete(const str& id, const str& master_secret);
// Number of live entries.
int tls_session_count();
// Forgets every cached session (the core's reset).
void tls_sessions_clear();
// The lifetime in seconds for new lookups (tests shorten it).
void set_tls_session_lifetime(int seconds);
