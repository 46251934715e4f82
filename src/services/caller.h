// The service object of calls that the system places itself (type
// "caller"): built from the key of the call's primary leg for one event,
// it writes its state back to the calls row when destroyed. Application
// event thread, ctrl_run_mutex held.
#pragma once

#include "callcontrol/calls.h"
#include "foundation/str.h"

class caller {
 public:
  explicit caller(const str& key);

  // A leg of the call answered.
  void on_response(const call_event& event);
  // A leg of the call failed; with one leg left the call ends (a trunk leg
  // may first fail over).
  void on_reject(int code, const call_event& event, const str& redirect);
  void on_media_end();
  void on_dtmf(const str& digit);
  void on_timeout();

  str key;
};
