// The outbound-call service object (built from a leg key; writes its state
// back when destroyed). ctrl_run_mutex held.
#pragma once

#include "callcontrol/calls.h"
#include "foundation/str.h"

class extcall {
 public:
  explicit extcall(const str& key);
  // Starts the outbound call to the destination, or the calling-card
  // dialogue when the destination is empty.
  void start_card(const str& destination);
  // Switches a caller handed over from another service into the dialogue
  // at the PIN step, or at the step that asks for the number to dial.
  void ask_pin();
  void ask_number();
  // Events of the call's legs (the dispatch of call events):
  // a provisional response on the outgoing leg;
  void on_alerting(const call_event& event, bool has_sdp);
  // the outgoing leg answered; gives the DTMF analysis flag for the join;
  bool on_connected(const call_event& event);
  // a final failure on the outgoing leg: failover or the end of the call;
  void on_response(int code, const str& reason, const call_event& event);
  void on_dtmf(const str& digit);
  void on_media_end();
  void on_timeout(const str& name, const str& argument);
  // the call ended (its statistics state is cleared there).
  void on_hangup();
  str key;

  // Places an outgoing leg for the calls row on behalf of the account by
  // its dial plan, searching the entries whose preference is above
  // start_preference (the lowest int: from the first). matched_preference
  // is set to start_preference, then to the preference of the entry used.
  // 0 a leg started; 1 no destination; 2 no rate; 3 no credit; 4 no CO line
  // or the local extension cannot ring; 5 handed to call routing (the
  // caller's service must not write the row back).
  static int start(int row, int account, const str& destination,
                   const str& confirm_key, int start_preference,
                   int& matched_preference);
};
