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

// A star-code call: the dialled code carried out, then a short dialogue of
// prompts and keys. One object per event, built from the calls row of the
// key; the columns ivr_state, ivr_files, ivr_var1 to ivr_var3 that changed
// are written back by the destructor (row saved once). Row 0: the call is
// gone or was handed on; nothing is written.
class starcode_call {
 public:
  // Loads the row of the key ("Starcode: Cannot find call %s", category 3,
  // level 0, when there is none), its account (ivr_user) and domain.
  explicit starcode_call(const str& key);
  ~starcode_call();
  starcode_call(const starcode_call&) = delete;
  starcode_call& operator=(const starcode_call&) = delete;
  // Carries out the dialled star code; pin_accepted skips the PIN question.
  // Ends the legs referencing the call, marks it connected, dispatches and
  // plays the state's prompts or hands the call to the mailbox.
  void start(const str& number, bool pin_accepted);
  // Matches the number against the domain's codes in their fixed order,
  // carries out the first that decides and returns the state to enter
  // ("unavail" when none does).
  str dispatch_code(const str& number, bool pin_accepted);
  // Enters a state: statistics state, recording stopped when leaving
  // "record", the state's prompt list started.
  void set_state(const str& next);
  // Starts the first file of the prompt list (looped only for the noise
  // file); false, nothing sent, when the list is empty.
  bool play_next_file();
  // The prompt list of the current state.
  str prompt_list() const;
  // Cuts off the prompt that is playing.
  void stop_prompt();
  // Ends the call with 487; nothing is written back.
  void end_call();
  // Events of the call's leg.
  void on_media_end();
  void on_dtmf(const str& digit);

  str key;
  int row = 0;
  int account = 0;
  int domain = 0;
  str state;  // ivr_state
  str files;  // ivr_files: the prompt files still to start
  str ivr_var1, ivr_var2, ivr_var3;

 private:
  str loaded_state, loaded_files, loaded_var1, loaded_var2, loaded_var3;
  // Actions of the codes; each returns the state, or empty to go on.
  str code_dnd(const str& number);
  str code_setting(const str& column, const str& value, bool mail,
                   const char* state_name);
  str code_forward(const str& column, const str& argument);
  str forward_key(const str& digit);
};
