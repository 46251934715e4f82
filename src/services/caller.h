// The service object of calls that the system places itself (type
// "caller": camp-on, message waiting, click-to-dial, click-to-conference,
// wake-up and callback calls): built from the call's key for one event, it
// writes its changed state back to the calls row when destroyed.
//
// State in the row: ivr_state the mode, ivr_var1 the account, ivr_var2 the
// wait in seconds, ivr_var3 to ivr_var5 texts 3 to 5, ivr_var6 the flag;
// while the call rings an outside number, ivr_files holds the preference
// reached and the dialled target ("PREFERENCE TARGET").
//
// An operation that hands the call on, routes it anew or ends it sets row
// to 0, so the destructor writes nothing. Application event thread,
// ctrl_run_mutex held.
#pragma once

#include "callcontrol/calls.h"
#include "foundation/str.h"

class caller {
 public:
  // Loads the state of the call's row; a missing row is logged "Caller:
  // Cannot find call %s" (category 3, level 0) and leaves row 0.
  explicit caller(const str& key);
  // Writes each changed member back and saves the row once.
  ~caller();
  caller(const caller&) = delete;
  caller& operator=(const caller&) = delete;

  // A new call row of the account (fresh Call-ID, cdr_callid, the account's
  // domain and audio language, type "caller") and its object.
  static caller create(int account, const str& from, const str& to);

  // Starters: set the mode and members, ring the target; when that fails
  // the call ends with 487 "Request Terminated".
  void start_camp(const str& target, bool flag, int wait);
  void start_mwi(const str& target, int wait);
  void start_click_to_dial(const str& target, const str& text5,
                           const str& tapi_note, int wait);
  void start_click_to_dial2(const str& target, const str& text5,
                            const str& tapi_note, int wait);
  void start_c2c(const str& target, const str& text5, int wait);
  void start_wakeup(const str& target, const str& text5, int wait);
  void start_callback(const str& target, const str& text5, const str& text4,
                      const str& tapi_note, int wait);

  // Rings the target: an account's registrations (its cfr account's), or an
  // outside number through the external-call service. False when nothing
  // could ring.
  bool place_call(const str& target, const str& tapi_note);
  str call_id() const { return key; }

  // A rung leg answered: it takes over the call, the other forks end.
  void on_response(const call_event& event);
  // A rung leg failed; the last one ends the call (an outside leg may first
  // fail over). The redirect is not used.
  void on_reject(int code, const call_event& event, const str& redirect);
  void on_media_end();
  void on_dtmf(const str& digit);
  void on_timeout();

  // The prompt list of the current mode ("$a" unresolved).
  str prompt_files();
  // Exchanges the row's from and to.
  void swap_parties();
  // Hands the call to the external-call service's number request.
  void hand_over_callback();

  str key;
  int row = 0;
  str mode;
  int account = 0;
  int wait = 0;
  str text3, text4, text5;
  bool flag = false;
  str target;          // dialled while starting an outside call
  int preference = 0;  // dial-plan preference reached

 private:
  // Writes each changed member to the row (not saved without a change).
  void write_back();
  void start(const str& mode_name, const str& target, const str& tapi_note);
  void end_call();

  str loaded_mode, loaded_vars[6];
};

// The local time of now in the zone as hour and minute.
void local_hour_minute(const str& zone_name, int& hour, int& minute);
// "H:M" without leading zeros, minutes added with carry, hours past 23
// wrapping to 0.
str clock_text_after(int hour, int minute, int add_minutes);
