// The outbound-call service object (built from a leg key; writes its state
// back when destroyed). ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

class extcall {
 public:
  explicit extcall(const str& key);
  // Starts the outbound call to the destination, or the calling-card
  // dialogue when the destination is empty.
  void start_card(const str& destination);
  str key;
};
