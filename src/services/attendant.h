// The auto attendant service object: built from a leg key for one event,
// it writes its state back to the calls row when destroyed. Application
// event thread, ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

class attendant {
 public:
  explicit attendant(const str& key);

  // Starts the attendant for a new call: ringing the extension account, or
  // with 0 as the attendant account's own call; check_cell asks for the
  // recognition of a caller on an extension's cell phone.
  void start(int extension, bool check_cell);
  // Connects the caller to the dialled account text.
  void call_account(const str& dialled);

  str key;
};
