// The timer values of client transactions and of the server side's response
// retransmissions (RFC 3261 section 17 and Table 4, RFC 3262 section 3), and
// the interval schedule they follow. Pure values, no state.
//
// - Over UDP a request is re-sent from T1 doubling: an INVITE without a cap
//   until its first provisional response, any other request up to T2 (and
//   at T2 once a provisional response came). Streams never re-send.
// - A transaction without a final response ends after 64*T1, or after the
//   request's own time-out when that is not 0 (it replaces Timer B and F).
//   An INVITE that has seen a provisional response no longer times out: the
//   ringing time-out belongs to the dialog's owner (the entry itself is
//   forgotten quietly after ringing_memory_ms).
// - Over UDP the next destination is tried after 8*T1 without any response.
#pragma once

#include <cstdint>

#include "foundation/clock.h"

constexpr int64_t transaction_ms = 1000000;  // nanoseconds per millisecond
constexpr int64_t timer_t1_ms = 500;
constexpr int64_t timer_t2_ms = 4000;
constexpr int64_t timer_64t1_ms = 64 * timer_t1_ms;  // 32 s
// Without any response on UDP, the next destination after this time.
constexpr int64_t failover_ms = 8 * timer_t1_ms;  // 4 s
// An INVITE that rang but never got a final is forgotten (no made-up
// response; a late final still reaches the owner) this long after its last
// provisional response, like a proxy's Timer C (RFC 3261 16.6).
constexpr int64_t ringing_memory_ms = 180000;
// A completed non-INVITE transaction absorbs repeated finals this long (T4).
constexpr int64_t timer_t4_ms = 5000;

// The interval after a send that waited previous_ms (0 for the first send)
// before the next re-send of a request. invite: the request is an INVITE;
// provisional: a provisional response has arrived. Returns 0 when no more
// re-sends are due (an INVITE after a provisional response).
inline int64_t next_request_interval_ms(int64_t previous_ms, bool invite,
                                        bool provisional) {
  if (invite) {
    if (provisional) return 0;
    return previous_ms <= 0 ? timer_t1_ms : previous_ms * 2;
  }
  if (provisional) return timer_t2_ms;
  int64_t next = previous_ms <= 0 ? timer_t1_ms : previous_ms * 2;
  return next > timer_t2_ms ? timer_t2_ms : next;
}

// The interval of the server side's re-sends of a response: a 2xx to INVITE
// doubles from T1 up to T2 (RFC 3261 13.3.1.4), a reliable provisional
// response doubles from T1 without a cap (RFC 3262 section 3).
inline int64_t next_response_interval_ms(int64_t previous_ms, bool final) {
  int64_t next = previous_ms <= 0 ? timer_t1_ms : previous_ms * 2;
  if (final && next > timer_t2_ms) return timer_t2_ms;
  return next;
}

inline rtimestamp ms_to_rtimestamp(int64_t ms) {
  return rtimestamp(ms * transaction_ms);
}
