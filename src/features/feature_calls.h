// The feature services' objects for a routed call: service flags and star
// codes. Built from a leg key; state written back when destroyed.
// ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

class service_flag_call {
 public:
  // Loads the call of the key and its flag's srvflags row (logged
  // "Service Flag: Cannot find call %s", category 3, level 0, when the call
  // is gone: row, account and flag_row stay 0).
  explicit service_flag_call(const str& key);
  // Writes ivr_state, ivr_files and ivr_var1 where they changed, saving the
  // row once; nothing without a row.
  ~service_flag_call();
  service_flag_call(const service_flag_call&) = delete;
  service_flag_call& operator=(const service_flag_call&) = delete;
  void start();
  // Events of the call's leg.
  void on_media_end();
  void on_dtmf(const str& digit);
  // The confirmation prompt for the flag's sound ("night", "service", any
  // other) and the state ("on" or not).
  str prompt() const;

  str key;
  int row = 0;
  int account = 0;   // the service-flag account
  int flag_row = 0;  // its srvflags row
  str state;         // from ivr_state: "on", "off" once switched
  str ivr_var1;
  str files;  // the call's prompt list

 private:
  str loaded_state, loaded_files, loaded_var1;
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
