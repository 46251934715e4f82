// The feature services' objects for a routed call: service flags and star
// codes. Built from a leg key; state written back when destroyed.
// ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

class service_flag_call {
 public:
  explicit service_flag_call(const str& key);
  void start();
  // Events of the call's leg.
  void on_media_end();
  void on_dtmf(const str& digit);
  str key;
};

class starcode_call {
 public:
  explicit starcode_call(const str& key);
  // Carries out the dialled star code; pin_accepted skips the PIN question.
  void start(const str& number, bool pin_accepted);
  // Events of the call's leg.
  void on_media_end();
  void on_dtmf(const str& digit);
  str key;
};
