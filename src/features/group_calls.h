// The group services' objects for a routed call: hunt groups and paging
// (agent queues: features/acd.h). Each is built from a leg key and writes its
// state back when destroyed. ctrl_run_mutex held.
#pragma once

#include "callcontrol/calls.h"
#include "features/hunt_group.h"
#include "foundation/str.h"

class paging {
 public:
  explicit paging(const str& key);
  void start();
  // Events of the page and of its members' legs; on_hangup of a member is
  // true while the page goes on.
  void on_ringing(const call_event& event);
  void on_connected(const call_event& event);
  void on_error(int code, const call_event& event);
  bool on_hangup();
  str key;
};
