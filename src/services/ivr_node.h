// The IVR node service object (built from a leg key; writes its state back
// when destroyed). ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

class ivr_node {
 public:
  explicit ivr_node(const str& key);
  // Asks the node's decision server what to do with a routed call.
  void start();
  // Events of the call's leg.
  void on_media_end();
  void on_dtmf(const str& digit);
  void on_timeout(const str& name, const str& argument);

  str key;
};
