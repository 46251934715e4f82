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
  str key;
};

// Stores the Diversion value of the account with the reason in the call's
// diversion column.
void set_diversion(int call_row, int account, const str& reason);
