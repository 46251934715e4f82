// The external-call service: a caller who goes out of the system under an
// account (an extension's outside number, a calling card's dialogue, a
// mailbox owner's external voicemail). The object is built from the calling
// leg's key for one event, loads its state from the calls row, and writes
// back the columns that changed when destroyed (only while its row is not 0
// and still exists). Every member runs on the application event thread with
// ctrl_run_mutex held; an object never outlives the handler call that made
// it.
#pragma once

#include "callcontrol/calls.h"
#include "foundation/str.h"

// Results of extcall::start.
constexpr int extcall_started = 0;
constexpr int extcall_no_destination = 1;
constexpr int extcall_no_rate = 2;
constexpr int extcall_no_credit = 3;
constexpr int extcall_no_line = 4;
constexpr int extcall_routed = 5;
constexpr int extcall_forbidden = 6;

// True when the call may leave through a trunk: false, with the log line
// "Call %s from trunk %s by its domain alone: %s refused" (category 3,
// level 3), when the row or its primary leg came in from a trunk that took
// it by its domain alone (calls column trunk_by_domain not empty): its
// caller is known only by an address. ctrl_run_mutex held.
bool call_may_use_trunk(int row, const str& destination);

// The trunk row the call (the row or its primary leg) came in from, taken by
// its address or by its domain alone; 0 for a call from one of the system's
// own accounts or the loopback trunk. ctrl_run_mutex held.
int call_incoming_trunk(int row);

class extcall {
 public:
  // Loads the row whose id is the key; none: logs "Extcall: Cannot find
  // call %s" (3, 0) and every value stays empty or 0.
  explicit extcall(const str& key);
  ~extcall();
  extcall(const extcall&) = delete;
  extcall& operator=(const extcall&) = delete;

  // A call handed to the service: the number is dialled at once, or, when
  // empty, the calling-card dialogue starts.
  void start_card(const str& destination);
  // Switches a caller handed over from another service into the dialogue
  // at the PIN step, or at the step that asks for the number to dial.
  void ask_pin();
  void ask_number();
  // Events of the call's legs (the dispatch of call events):
  // a provisional response on an outgoing leg;
  void on_alerting(const call_event& event, bool has_sdp);
  // an outgoing leg answered; gives the DTMF analysis flag for the join;
  bool on_connected(const call_event& event);
  // after the join (which clears the leg's timers): the "hang-up" timer of
  // an allowed duration;
  void arm_max_duration();
  // a final failure on an outgoing leg (whose row still exists): failover,
  // the next alternative number, or the end of the call;
  void on_response(int code, const str& reason, const call_event& event);
  // a key from the calling leg;
  void on_dtmf(const str& digit);
  // the calling leg played its list to the end;
  void on_media_end();
  // a dialog timer of the calling leg ran out;
  void on_timeout(const str& name, const str& argument);
  // the call ended (its statistics state is cleared there).
  void on_hangup();

  // Enters the state: statistics state, then its prompt list played (or,
  // for "ringing2", early media joined).
  void set_state(const str& name);
  // The prompt list of a state; "Extcall: Illegal state %s" (3, 0) and
  // empty for an unknown name.
  str prompt_files(const str& name);
  // Plays the first item of files; false when files is empty.
  bool play_next();
  void stop_prompt();
  // The calling leg's state is "connected", "holding", "onhold" or "park".
  bool call_is_active() const;
  // Places the number as the login account (else the owning account) from
  // the start preference; true when the dialogue is taken care of.
  bool dial(const str& number, int start_preference);
  // Dials a number for the caller with an allowed duration (seconds; empty:
  // no limit): an internal account of an "intern" card goes to routing.
  void dial_number(const str& number, const str& duration);
  // Requests of the calling-card server: the login with the entered digits,
  // the credit for the login and the digits dialled.
  void calling_card_login(const str& url, const str& digits);
  void calling_card_credit(const str& url, const str& login, const str& digits);
  // The server's outcomes: the login (found, credit, PIN, a From to use)
  // and the credit (the numbers to dial, the allowed seconds, a From).
  void on_login_result(bool found, const str& credit, const str& pin,
                       const str& from);
  void on_credit_result(const str& destinations, const str& duration,
                        const str& from);
  // After a callback was booked: statistics closed, the calling leg ended
  // with 487 "Request Terminated", row 0.
  void end_for_callback();

  str key;             // the calling leg's key (calls column id)
  int row = 0;         // its calls row; 0: gone or handed on, nothing written
  int account = 0;     // ivr_user: the account that owns the call
  int domain = 0;      // domain
  str state;           // ivr_state
  str files;           // ivr_files
  str login;           // ivr_var1
  str expected_keys;   // ivr_var2: the PIN, "##" or empty
  str number;          // ivr_var3, first word
  str alternatives;    // ivr_var3, the words after it
  int preference = 0;  // ivr_var4
  str max_duration;    // ivr_var5
  str digits;          // ivr_var6

  // Places an outgoing leg for the calls row on behalf of the account by
  // its dial plan, searching the entries whose preference is above
  // start_preference (the lowest int: from the first). matched_preference
  // is set to start_preference, then to the preference of the entry used.
  // 0 a leg started; 1 no destination; 2 no rate; 3 no credit; 4 no CO line
  // or the local extension cannot ring; 5 handed to call routing (the
  // caller's service must not write the row back); 6 the plan's trunk may
  // not take the call (call_may_use_trunk), nothing started. A trunk leg
  // for a call that came in from a trunk is logged (category 3, level 5).
  static int start(int row, int account, const str& destination,
                   const str& confirm_key, int start_preference,
                   int& matched_preference);

 private:
  str loaded[8];  // ivr_state, ivr_files, ivr_var1 .. ivr_var6 as loaded
  int last_result = extcall_no_destination;  // of the last start in dial
  int card_row() const;
  void end_unanswered(int code, const str& reason);
  // The "wait-server" timer armed and "wait_server" entered.
  void wait_for_server();
  // Key input by state (extcall_keys.cpp).
  void keys_enter_extension(const str& k, const str& server);
  void keys_pin(const str& k, const str& server);
  void keys_number(const str& k, const str& server);
  void keys_callback_number(const str& k);
  void keys_redial(const str& k);
  void dial_collected(const str& server);
  void accept_caller(bool with_server);
  // Tests the complete PIN in digits (clearing them), at once or, while the
  // login's PINs wait, after parking it in "pin_wait" on a dialog timer.
  void complete_pin(const str& server);
  void test_pin(const str& server);
  void pin_failed();
  // Schedules a callback to the number and ends the call; refused (state
  // notallowed) for an outside number when call_may_use_trunk says no.
  void schedule_callback(const str& to);
};

// The states of the service.
extern const str ex_noise, ex_ringing1, ex_ringing2, ex_notallowed,
    ex_enter_extension, ex_enter_pin, ex_wrong_pin, ex_numw, ex_num,
    ex_wait_server, ex_id_not_exist, ex_permission, ex_empty, ex_busy,
    ex_connected, ex_disconnected, ex_error, ex_cb1, ex_cb2, ex_pin_wait;
// The dialog timers of the calling leg ("pin-test": a PIN parked in
// "pin_wait" is tested).
extern const str ex_timer_hangup, ex_timer_send_input, ex_timer_wait_server,
    ex_timer_pin_test;

// What a calling card's autodial style makes of the digits collected so
// far: wait for more keys, dial now, or dial after 5 s without a key.
constexpr int autodial_more = 0;
constexpr int autodial_now = 1;
constexpr int autodial_wait = 2;
int autodial_decision(const str& digits, const str& style);

// Wrong PINs per login (domain and account number, across calls) make its
// later PINs wait (pin_guess_rule, foundation/guess_wait.h): a complete PIN
// is parked in "pin_wait", keys ignored, and tested when its wait ends; a
// right PIN is never refused and ends the waits. The failure that starts
// the waits logs "Extcall: Wrong PINs for %s from several tries, its PINs
// wait from now on" (category 3, level 2). Three wrong PINs in one call
// end it.
// Forgets the counts of wrong PINs, per call and per login (tests).
void extcall_forget_wrong_pins();
