// The log line of each wrong password (a digest answer that names a live
// nonce with a wrong response), for administrators and tools that watch
// the log: the account, the source address and port and the transport,
// at the default level, rate-limited per source and in all. Runs under
// srv_run_mutex (the digest tests); no lock of its own.
#pragma once

#include "foundation/clock.h"
#include "foundation/str.h"

class sip_packet;

// The level of the line: shown at the default log level (5).
constexpr int password_failure_log_level = 4;
// At most this many lines per source address in one second, and this many
// from all sources together; the rest are left out and counted.
constexpr int password_failure_lines_per_source = 3;
constexpr int password_failure_lines_per_second = 20;
// Sources remembered within one second; past it, new sources count only
// against the total.
constexpr int password_failure_sources_limit = 1024;

// Logs "Password does not match for account "NAME" from ADDRESS:PORT over
// TRANSPORT" (category register; the name escaped as outside text) unless
// the limits of the current second are reached. The first line of a later
// second is preceded by "N password failure lines left out" when lines
// were left out before. now is the monotonic time of the request.
void log_password_failure(const sip_packet& request, const str& account,
                          rtimestamp now);
// Logs "Digest answer for account "NAME" from ADDRESS:PORT over TRANSPORT
// names another URI than its METHOD: 400 Bad Request" (category register,
// same level, same limits and count).
void log_uri_mismatch(const sip_packet& request, const str& account,
                      rtimestamp now);

// Forgets the counts. For tests.
void password_failure_log_reset();
