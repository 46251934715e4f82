// The conference room service object (built from a leg key; writes its
// state back when destroyed). ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

class conference {
 public:
  explicit conference(const str& key);
  // Starts the room's dialogue for a routed call.
  void start();
  // Events of the member's leg.
  void on_hangup();
  void on_media_end();
  void on_dtmf(const str& digit);

  str key;
};
