// The group services' objects for a routed call: hunt groups, paging, agent
// queues. Each is built from a leg key and writes its state back when
// destroyed. ctrl_run_mutex held.
#pragma once

#include "callcontrol/calls.h"
#include "foundation/str.h"

class hunt_group {
 public:
  explicit hunt_group(const str& key);
  void start();
  // Events of the group call and of the members' legs; on_connected is
  // true when the caller and the answering member may be joined.
  void on_ringing(const call_event& event);
  bool on_connected(const call_event& event);
  void on_error(int code, const call_event& event);
  void on_media_end();
  void on_dtmf(const str& digit);
  void on_timeout(const str& name);
  str key;
};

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

class acd {
 public:
  explicit acd(const str& key);
  void start();
  // Events of the queue call and of the agents' legs; on_connected is true
  // when the caller and the answering agent may be joined.
  void on_ringing(const call_event& event);
  bool on_connected(const call_event& event);
  void on_error(int code, const call_event& event);
  void on_hangup();
  // True while the queue call is not "connected".
  bool not_connected();
  void on_media_end();
  void on_dtmf(const str& digit);
  void on_timeout(const str& name);
  // The call's statistics ended: the next waiting caller is served.
  void on_stat_cleared();
  str key;
};

// Rebuilds the queue list of the agent group (account) and reports it.
void acd_queue_update(int account);
