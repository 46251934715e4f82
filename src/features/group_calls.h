// The group services' objects for a routed call: hunt groups, paging, agent
// queues. Each is built from a leg key and writes its state back when
// destroyed. ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

class hunt_group {
 public:
  explicit hunt_group(const str& key);
  void start();
  str key;
};

class paging {
 public:
  explicit paging(const str& key);
  void start();
  str key;
};

class acd {
 public:
  explicit acd(const str& key);
  void start();
  str key;
};
