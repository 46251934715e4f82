// The frame queues of a call port and the relay endpoints of its non-audio
// media lines. Used with srv_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/clock.h"
#include "foundation/ip_port.h"
#include "foundation/str.h"
#include "transport/udp_socket.h"

class call_port;

// Source numbers of a slot besides a port index 0..511.
constexpr int output_source_mixer = 512;       // the conference mixer
constexpr int output_source_monitored = 1024;  // + index: a monitored port
constexpr int output_slot_entries = 16;        // at most 15 frames queued

// One queue of frames that one source delivers to the port.
struct output_slot {
  bool event_mode = false;  // an RFC 4733 event from this slot is being sent
  int source = -1;          // port index, 512, 1024 + index; -1 when free
  int read_pos = 0;         // oldest frame
  int write_pos = 0;        // next free entry
  str frames[output_slot_entries];
  int codecs[output_slot_entries] = {};
  uint32_t timestamps[output_slot_entries] = {};
  int depth_counts[output_slot_entries + 1] = {};
  int depth_totals[output_slot_entries + 1] = {};

  // event_mode false, source -1, both positions 0, depth counters cleared.
  void reset();
};

// The slot (0 or 1) of the port whose source is the given one; -1 when none.
int output_slot_find(const call_port& port, int source);
// Gives the first free slot (source < 0) to the source after a reset;
// nothing when both are taken.
void output_slot_claim(call_port& port, int source);
// Resets the slot of that source; nothing when none has it.
void output_slot_release(call_port& port, int source);

// The relay socket of one non-audio media line.
struct relay_endpoint {
  udp_socket socket;
  rtimestamp last_packet;
  ip_port destination;  // empty until known

  // Without force, nothing when a destination is set already; otherwise logs
  // "Passthrough: Setting destination to %s" (category 2, level 8), stores
  // the address and aims the socket at it.
  void set_destination(const ip_port& address, bool force);
};
