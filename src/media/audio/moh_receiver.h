// Music-on-hold receivers: one per UDP port, each decoding one RTP stream
// into a ring of the last 160 ms that every audio source on that port reads
// at its own position.
//
// Locks: moh_rtps and the sockets are used with srv_run_mutex held;
// moh_ring_mutex (leaf) guards every ring, write index and arrival time.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/clock.h"
#include "foundation/ip_port.h"
#include "foundation/mutex.h"
#include "foundation/str.h"
#include "media/codecs/transcoder.h"
#include "transport/udp_socket.h"

constexpr int moh_ring_size = 1280;  // samples
constexpr int moh_frame_samples = 80;

extern mutex moh_ring_mutex;

class moh_receiver {
 public:
  udp_socket socket4;
  udp_socket socket6;
  int port = 0;

  // Binds the sockets of the families in use on every interface at the
  // port, each only when it is not open yet (a failed bind is tried again
  // at the next open). Under srv_run_mutex.
  void open(int udp_port);
  // One datagram from either socket (RTP thread, srv_run_mutex held):
  // checked against the IP access list, its RTP header skipped, the payload
  // decoded into the ring in 80-sample frames; a second stream takes over
  // only after the first has been silent for 100 ms.
  void receive(const str& datagram, const ip_port& from, rtimestamp now);
  // Copies count samples (whole 80-sample frames) out of the ring from the
  // start index, returned as 2 * count bytes; zeros once no packet has been
  // accepted for 200 ms. Takes moh_ring_mutex.
  str read(int start, int count, rtimestamp now);
  // The write index; takes moh_ring_mutex.
  int write_position();
  // For tests: sets the write index (a multiple of 80 below 1280).
  void set_write_position(int index);

 private:
  int16_t ring_[moh_ring_size] = {};
  int write_index_ = 0;
  bool has_ssrc_ = false;
  uint32_t ssrc_ = 0;
  rtimestamp last_accepted_;
  transcoder coder_;
  int16_t partial_[moh_frame_samples] = {};
  int partial_count_ = 0;
};

// The receivers by UDP port; made on first use, never removed. Under
// srv_run_mutex.
extern std::map<int, moh_receiver*> moh_rtps;

// The receiver of the port, made (not opened) when missing. Under
// srv_run_mutex.
moh_receiver& moh_receiver_for(int port);
// Number of receivers; any thread, no lock.
int moh_receivers_count();
