// The media path of the call ports: frame queues, the monitor ring, the
// batch clock, the multicast sockets, the jitter report and the RTP thread.
// Everything runs with srv_run_mutex held unless it says otherwise.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/clock.h"
#include "foundation/str.h"
#include "foundation/timeout.h"
#include "media/rtp/output_slot.h"
#include "transport/udp_socket.h"

class call_port;

// ---- output slots ---------------------------------------------------------

// Number of frames queued in a slot.
int output_slot_depth(const output_slot& slot);
// Queues a frame in the port's slot of the source, ordered by timestamp
// (32-bit signed difference): it goes before every queued frame that is not
// earlier. Dropped when the source has no slot or 15 frames are queued.
void output_slot_insert(call_port& port, int source, int codec,
                        uint32_t timestamp, const str& frame);
// Stores the frame behind the newest one (its timestamp + 80), unsorted;
// dropped as above.
void output_slot_append(call_port& port, int source, int codec,
                        const str& frame);
// Replaces the slot's contents by one event record: the 4 timestamp bytes
// and the code, codec telephone-event.
void output_slot_put_event(call_port& port, int source, uint32_t timestamp,
                           const str& timestamp_bytes, int code);
// Empties the slot of the source (the event ended).
void output_slot_end_event(call_port& port, int source);

// ---- monitor ring ---------------------------------------------------------

// Stores the frame unless 15 are queued (then it is dropped).
void monitor_ring_push(call_port& port, const str& frame);
// The oldest frame, removed; empty when none.
str monitor_ring_pop(call_port& port);
// peak_power := the mean of (s*s) >> 16 over the samples when larger.
void measure_power(call_port& port, const str& samples);

// ---- digits and advice of charge (media/sipleg/digits.cpp) ----------------

// Reports an RFC 4733 event code as a digit (DialogDTMF): 0-9, 10 "*",
// 11 "#", 16 "R", 31 "S"; the characters 0-9, "*", "#" and "F" as they are;
// anything else (12-15 among them) is not reported.
void dtmf_report(call_port& port, int code);
// When the port's remote map has no telephone-event, every peer in use
// whose far end takes INFO digits (peer_dtmf_info) sends the digit by INFO.
void dtmf_relay_info(call_port& port, int code);
// Every peer in use sends the advice-of-charge value in an INFO of its own.
void relay_aoc(call_port& port, const str& text);

// ---- relay endpoints ------------------------------------------------------

// A new source more than 100 ms after the last packet (or the first one)
// becomes the destination ("Passthrough: Changing destination"); the
// endpoint's last-packet time := now either way.
void passthrough_check_source(relay_endpoint& endpoint, const ip_port& source,
                              rtimestamp now);

// ---- the batch ------------------------------------------------------------

// Planned time of the next batch; zero while the batch is stopped.
extern rtimestamp rtp_batch_clock;
// The one job of the batch on rtp_thread_queue.
extern timeout rtp_batch_timer;
// Arms the batch 10 ms ahead unless it is pending.
void rtp_batch_start();
// Adds the music samples to the mix through the gain volume (16.16 fixed
// point, 65536 unity) moving by delta per sample until it passes target
// (then target, and delta 0); every sum clamped to -32767..32767.
void samples_gain(str& mix, const str& samples, int& volume, int& delta,
                  int target);

// The jitter text of the port's slots (and peak_power), sent as
// JitterReport; depth counters move into the totals.
void jitter_report(call_port& port);
// The text alone, without sending or clearing anything.
str jitter_report_text(const call_port& port);

// ---- multicast ------------------------------------------------------------

// The multicast senders; multicast_ports_open (media/media_threads.h) opens
// them from setting mcast_addresses (empty: one any-address socket per
// family in use), once at start-up.
extern std::vector<udp_socket> multicast_ports4;
extern std::vector<udp_socket> multicast_ports6;

// ---- the RTP thread -------------------------------------------------------

// rtp_thread (media/media_threads.h) is the thread body: it holds
// srv_run_mutex except while waiting in ppoll on every media socket and the
// wake-up descriptor, fires rtp_thread_queue entries and hands one datagram
// per ready socket to its port. Never returns.
// The same loop as rtp_thread, leaving (with the lock released) once *stop is
// true after a wake-up; for tests. rtp_thread_wake wakes it.
void rtp_thread_run(const bool volatile* stop);
// Wakes the RTP thread from its wait (a new port, a job). Any thread.
void rtp_thread_wake();
// Busy share of the thread in percent since the last call (0 when nothing
// was measured); resets the counters. Any thread.
int rtp_load_percent();
// Adds one measured wait to the load counters (the rules of the thread:
// nothing when a time is zero, a span negative or busy above 50 ms).
void rtp_load_account(rtimestamp previous_end, rtimestamp wait_start,
                      rtimestamp wait_end);
