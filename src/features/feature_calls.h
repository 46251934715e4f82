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
  // Answers the call: ends the legs referencing it, toggles the flag when
  // the caller may, marks the call connected and plays the prompt.
  void start();
  // The prompt ended: the call ends with 487; nothing is written back.
  void on_media_end();
  // A key changes nothing.
  void on_dtmf(const str& digit);
  // Whether the calling extension's alias matches a pattern of allow_ext
  // (an empty allow_ext admits every caller, a caller without extension
  // none otherwise).
  bool caller_allowed() const;
  // Starts the first file of the prompt list; false when it is empty.
  bool play_next_file();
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
// key; the columns ivr_state, ivr_files, ivr_var1 to ivr_var4 that changed
// are written back by the destructor (row saved once). Row 0: the call is
// gone or was handed on; nothing is written. ivr_var1 holds the entry or
// the value spoken (at most 32 digits are kept), ivr_var2 the dialled
// number while the PIN is asked or the account to redirect, ivr_var3 the
// extension chosen for hot desking, ivr_var4 the wrong PINs of the call.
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
  // ("unavail" when none does; a number over 64 characters is refused,
  // "Starcode: Number of %d characters refused", category 3, level 5).
  str dispatch_code(const str& number, bool pin_accepted);
  // Enters a state: statistics state, recording started for "record" and
  // stopped when leaving it, the state's prompt list started.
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
  // Events of the call's leg. A key text of another length is logged
  // "Starcode: Received unknown DTMF %s" (category 3, level 5) and ignored;
  // keys other than digits, "#" and "*" are ignored; digits are not kept in
  // "prerec" and "record".
  void on_media_end();
  void on_dtmf(const str& digit);
  // The newest call record that the account received: its caller's number
  // put on the account's list of the type ("white", "black") and kept in
  // ivr_var1; false when there is none or the caller is neither an account
  // nor a number of three digits or more.
  bool list_last_caller(int account, const str& type);

  str key;
  int row = 0;
  int account = 0;
  int domain = 0;
  str state;  // ivr_state
  str files;  // ivr_files: the prompt files still to start
  str ivr_var1, ivr_var2, ivr_var3, ivr_var4;

 private:
  str loaded_state, loaded_files, loaded_var1, loaded_var2, loaded_var3,
      loaded_var4;
  // Actions of the codes; each returns the state, or empty to go on.
  str code_dnd(const str& number);
  str code_setting(const str& column, const str& value, bool mail,
                   const char* state_name);
  str code_forward(const str& column, const str& argument);
  str code_agent(const str& number);
  str code_park(const str& argument);
  str code_transfer(const str& argument);
  str code_tap(const str& mode, const str& argument);
  str code_redirect(const str& argument);
  str code_record(const str& number, const str& argument, bool pin_accepted);
  // The redirections set (value) or cleared (empty) for ivr_var2's account
  // or, with none named or when clearing, for every one the caller may.
  int redirect_to(const str& value);
  // The record request in ivr_var1 carried out: recording started and the
  // column written; deleted: the column restored, the file deleted.
  void start_recording();
  void delete_recording();
  // The keys; each returns the state to enter, empty for none.
  str pound_key();
  str star_key();
  str digit_key(const str& digit);
  str pin_digit(const str& digit);
  str wakeup_digit();
  str account_digit(const str& digit);
  str hot_desk_choice();
  str hot_desk_pin();
  // Counts a wrong PIN; true at the third of the call.
  bool wrong_pin();
};

class table;

// Redirection of the target (an attendant, hunt group or agent queue) into
// night service: value put with "#t" in front of the flag and night lists
// (only the destination replaced when already redirected), or, empty, the
// first entries removed again. False, nothing changed, when the caller's
// predir does not admit the target. Log lines at category 3, level 6.
bool set_redirection(int domain, int caller, int target, table& t,
                     const str& flag_column, const str& night_column,
                     const str& value);
// set_redirection for every account of the domain of the table's type, in
// row order; the number that succeeded.
int set_redirection_all(int caller, int domain, table& t,
                        const str& flag_column, const str& night_column,
                        const str& value);
// Hot desking: the phone the extension is seated at (its cfr) gets its own
// message-summary body again, or the extension's.
void hot_desk_restore_mwi(int extension);
void hot_desk_forward_mwi(int extension);
// Whether typed wake-up digits make a time: 3 or 4 digits with the tens of
// minutes 0 to 5; three digits starting 0 to 2 only when ended by "#"; four
// with an hour up to 23.
bool wakeup_time_complete(const str& digits, bool ended);
// Stores the digits (730 as 7:30, 0645 as 06:45; empty cancels) as the
// extension's wake-up time; returns the text written.
str set_wakeup_time(int account, const str& digits);
