// Conference mixers: one per conference id. Every 20 ms the RTP thread
// mixes two 10-ms frames: the next queued frame of every member and the
// room's announcement are added, and each member is given the sum minus its
// own frame, clipped, in its slot of source 512. Everything runs with
// srv_run_mutex held: the queueing and mixing on the RTP thread, joining,
// leaving and announcements on the SIP work-queue thread.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/clock.h"
#include "foundation/str.h"
#include "foundation/timeout.h"
#include "media/audio/media_objects.h"
#include "media/rtp/confmix_member.h"

class call_port;

class confmix {
 public:
  explicit confmix(int conference_id) : id(conference_id) {}
  confmix(const confmix&) = delete;
  confmix& operator=(const confmix&) = delete;
  // Drops the members, the list and the reader; the timer is cancelled.
  ~confmix() = default;

  int id;
  timeout timer;            // on rtp_thread_queue, runs next_sample(id)
  rtimestamp next_time;     // planned time of the next run; 0 before start
  wav_reader announcement;  // the file playing into the room
  str playlist;             // blank-separated files still to play
  std::map<int, confmix_member> members;  // by port index, ascending

  // Adds the port (a port already in keeps its member and queue) and gives
  // its slot to source 512; the first member starts the mixer.
  void add_member(call_port& port);
  // Frees the port's slot 512 and erases its member; the last member stops
  // the mixer.
  void remove_member(call_port& port);
  // Queues one 160-byte piece of a member's decoded samples (host order)
  // when the gate passes it and at most 5 wait; nothing for an empty frame
  // or a port that is not a member.
  void put_frame(int port_index, const str& samples);
  // Empties the member's queue and zeroes its levels (the end of a key).
  void reset_member(int port_index);
  // Plays the blank-separated files to every member: appended after a blank
  // to the waiting list while a file plays, else the first file is opened
  // and the rest wait.
  void set_playback(const str& files);
  // One frame for every member, appended to its slot 512 as codec_linear
  // (network byte order, as L16 frames are kept).
  void mix_frame();
  // The next run is due 20 ms after the planned one, or now when that has
  // passed already.
  void schedule();
  // The first run is due 20 ms from now.
  void start();
  // Cancels the timer.
  void stop();

  // The timer job: mixes two frames and schedules the next run; nothing
  // when the mixer is gone.
  static void next_sample(int conference_id);

 private:
  // The announcement's next frame added to the sums; at the end of a file
  // the next one of the list opens.
  void add_announcement(int32_t* sums);
};

// Mixers by conference id (owned).
extern std::map<int, confmix*> confmixs;
// Number of mixers (srv_run_mutex held).
int confmixs_count();
