// One member of a conference mixer: its queue of received frames, its voice
// gate and the reused buffers of what it is given. Used with srv_run_mutex
// held (the queue and gate on the RTP thread).
#pragma once

#include "foundation/str.h"

constexpr int confmix_frame_bytes = 160;   // 80 linear samples, 10 ms
constexpr int confmix_frame_samples = 80;  // samples per frame
constexpr int confmix_queue_slots = 8;     // ring of received frames
constexpr int confmix_queue_limit = 6;     // frames that may wait
constexpr int confmix_noise_floor = 1024;  // floor of a new member
constexpr int confmix_output_buffers = 4;  // reused output frames

// The largest sample (host order) of a 160-byte frame, 0 when none is
// above 0; 0 for any other length.
int frame_peak(const str& frame);

struct confmix_member {
  int read_index = 0;   // oldest queued frame
  int write_index = 0;  // next free slot
  str frames[confmix_queue_slots];
  str current;  // the member's frame in the mix being made; empty for none
  int speech_level = 0;
  int output_level = 0;
  int noise_floor = confmix_noise_floor;
  // What the member is given; rotated so that a frame the batch still
  // holds is not written over (a write to a shared one copies it).
  str outputs[confmix_output_buffers];
  int next_output = 0;

  // Frames waiting: (write - read) modulo 8.
  int queued() const;
  // The voice gate: true to keep the frame. A frame that is not 160 bytes
  // passes and changes nothing; otherwise the speech level follows the
  // frame's peak (fast rise, slow fall), the noise floor rises slowly under
  // loud speech, and a quiet frame is dropped while what the member hears
  // is loud (at least 1024 and more than twice the member's level), the
  // floor then falling back toward 1024.
  bool gate(const str& frame);
  // Follows the peak of the frame the member is given: a quarter of the gap
  // upward, a 64th downward.
  void update_output_level(int peak);
  // Empties the queue and zeroes both levels; the floor stays.
  void reset();
};
