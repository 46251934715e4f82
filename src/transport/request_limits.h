// Admission limits of new calls.
//
// - INVITE flood limit, setting max_udp_invite (67, default "10"): new
//   INVITEs per second from one UDP source address (all its ports together).
//   Each source has a window of one second from its first INVITE; the
//   INVITE that finds the window's count at the limit is refused. A value of
//   0 or less switches the limit off.
// - CPU limit, setting performance_limit (184, default "75"): a new INVITE
//   is refused while the processor load of the 3-second sampler is above
//   the limit in percent. A value of 0 or less, or of 100 and above, switches
//   it off.
//
// Both refusals are 503 "Service Unavailable" with Retry-After
// limit_retry_after_s (RFC 3261 section 21.5.4). Runs under srv_run_mutex.
#pragma once

#include "foundation/clock.h"
#include "foundation/str.h"

// Seconds in the Retry-After of a refusal.
constexpr int limit_retry_after_s = 5;

// Counts a new INVITE from the source address (raw bytes) at now and tells
// whether the flood limit (the given value, normally the setting) refuses
// it. A refused INVITE is counted too.
bool invite_flood_refused(const str& source_address, int limit,
                          rtimestamp now = rtimestamp::now());
// Whether a load in percent is above the limit (the setting value).
bool cpu_limit_refused(int load_percent, int limit);
// Forgets every flood counter.
void invite_flood_reset();
