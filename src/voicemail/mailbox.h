// The voicemail service object (built from a leg key; writes its state back
// when destroyed), and the Diversion value of redirected calls.
// ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

class mailbox {
 public:
  explicit mailbox(const str& key);
  // Starts the mailbox dialogue; owner for the owner's own menu.
  void start(bool owner);
  // Events of the call's leg.
  void on_hangup();
  void on_media_end();
  void on_dtmf(const str& digit);
  void on_timeout(const str& name);
  str key;
};

// Ends the call of the key with the code and reason (call control's
// hang-up; voicemail lies beside call control, so start-up sets it). Until
// the mailbox dialogue exists, mailbox::start ends the call through it with
// 480 "Temporarily Unavailable". The default does nothing.
extern void (*mailbox_end_call)(const str& key, int code, const str& reason);

// Stores the Diversion value of the account with the reason in the call's
// diversion column.
void set_diversion(int call_row, int account, const str& reason);

// Creates a voicemail message of the kind ("rec" for a recording made on
// demand) for the extension account and returns the file name the
// recording goes to; empty when none was made.
str new_recording_message(int call_row, int account, const str& kind);
