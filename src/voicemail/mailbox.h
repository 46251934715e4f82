// The voicemail service object (built from a leg key; writes its state back
// when destroyed), and the Diversion value of redirected calls.
// ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

class mailbox {
 public:
  explicit mailbox(const str& key);
  // Starts the mailbox dialogue; owner for the owner's own menu. Until the
  // dialogue exists it ends the call with 480 "Temporarily Unavailable".
  void start(bool owner);
  // Events of the call's leg.
  void on_hangup();
  void on_media_end();
  void on_dtmf(const str& digit);
  void on_timeout(const str& name);
  str key;
};

// Stores the Diversion value of the account with the reason in the call's
// diversion column.
void set_diversion(int call_row, int account, const str& reason);
