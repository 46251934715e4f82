// Conference mixers: one per conference id with members, each member's
// slot 512 fed by the mix. Only membership is here; the mixing is added by
// the mixer's own code. Used with srv_run_mutex held.
#pragma once

#include <map>
#include <set>

#include "foundation/str.h"

class call_port;

class confmix {
 public:
  explicit confmix(int conference_id) : id(conference_id) {}

  int id;
  std::set<int> members;  // port indexes

  // Claims the port's slot 512 and adds it.
  void add_member(call_port& port);
  // Releases the port's slot 512 and removes it.
  void remove_member(call_port& port);
  // Queues one 160-byte linear piece of a member (the mixing code's).
  void put_frame(int port_index, const str& samples);
  // Empties a member's queue (the mixing code's).
  void reset_member(int port_index);
  // Plays the blank-separated files to every member: appended after a blank
  // to the waiting list while the mixer is playing, else the first file is
  // opened and the rest wait (the mixing code's).
  void set_playback(const str& files);
};

// Mixers by conference id (owned).
extern std::map<int, confmix*> confmixs;
int confmixs_count();
