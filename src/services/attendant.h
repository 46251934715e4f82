// The auto attendant service object: built from a Call-ID for one event of
// an attendant call (also a plain call from one extension to another, which
// has no attendant account), it loads the attendant's state from the call's
// calls row, runs one operation and writes what changed back when it is
// destroyed. Everything runs on the application event thread with
// ctrl_run_mutex held; the object has no lock of its own.
//
// An operation that hands the call to another service, routes it anew or
// ends it sets row to 0, so that the destructor writes nothing over a row
// that belongs to someone else now or is gone.
#pragma once

#include <set>

#include "callcontrol/calls.h"
#include "callcontrol/mailbox_prefix.h"
#include "foundation/str.h"

class attendant {
 public:
  // Finds the calls row of the Call-ID and loads the state from it. A
  // missing row is logged "Attendant: Cannot find call %s" (category 3,
  // level 0) and leaves row 0; commands still go out for the Call-ID.
  explicit attendant(const str& call_id);
  // Writes each changed column back (ivr_files never) and saves the row,
  // only when row is not 0 and the row still exists.
  ~attendant();
  attendant(const attendant&) = delete;
  attendant& operator=(const attendant&) = delete;

  // Enters a state: the statistics state ("dt" connected; "dr" noise,
  // ringing, redirecting; "dw" otherwise) on every call; on a change the
  // name recording of "ask2" stops and the "press" timer is cancelled;
  // "ask2" starts the name recording once, "connected" sends nothing, any
  // other state sends its prompt list (again, when it is the current one).
  void set_state(const str& name);
  // The prompt list of the current state ("$a", "$t", "$m" unresolved); an
  // unknown state gives the empty list, logged "Attendant: Illegal state
  // %s" (category 3, level 0).
  str prompt_files();
  // Sends the list as the call's dialog state (SetDialogState): looping
  // with no end report in "ringing" and "noise", once with an end report
  // otherwise; code 100 in "noise", 183 in "ringing" and "busy", 200
  // otherwise; reason "Ok" on an active call, else "Ringing"; the row's
  // picture.
  void send_prompts(const str& list);
  // Silences the prompt: an empty dialog state, answered (200 "Ok"), DTMF
  // on, no end report.
  void stop_prompt();
  // True when the row's call state is connected, holding, onhold or park.
  bool call_is_active();
  // The prompt list of the call has ended: the next step by the state.
  void on_media_end();

  // FaxDetection on, with a configuration whose menu inputs hold an "f".
  void enable_fax_detection();
  // FaxDetection off, with a configuration.
  void disable_fax_detection();
  // Arms the dialog timer "operator" with the attendant's timeout seconds,
  // when that is a number and the operator's first word is not empty.
  void start_operator_timer();
  // Nothing when row is 0. Below 1 second cancels the "press" timer;
  // otherwise arms it for the seconds with the argument as its companion
  // text.
  void set_press_timer(int seconds, const str& argument);

  // Taking a call into the attendant, and the steps the two entries share.
  //
  // A call that another service passes on (camp-on, hunt group, hand-over
  // to an attendant account): every leg rung for the call ends (487) and
  // every dialog timer goes; digits = text and the per-call members are
  // cleared; with check_cell, a caller on an extension's cell phone gets
  // the cell-phone menu; the first language; a non-empty text is handed
  // over to the account of that name in the domain (target 0 when none);
  // else redirection through the flags, dial by name first, or the welcome
  // with the call answered. No black list, fax detection or statistics
  // state here (start does all three).
  void enter(const str& text, bool check_cell);
  // True when the caller (no extension, a From number that is an
  // extension's cell phone in the domain, that extension with a mailbox
  // PIN) now hears the cell-phone menu: target = that extension (also when
  // it has no PIN), the row's empty lang set to its language, hang-up
  // timer, call state "connected", state "cell_calling".
  bool check_cell_caller();
  // Walks the attendant's flag words with the night destination of the
  // same position (cleaned): "#t" (any case), or a service-flag account in
  // state "true", routes the call to that destination (row becomes 0) and
  // gives true; a word naming no service flag is logged and skipped; an
  // empty word or destination ends the walk with false.
  bool check_redirect();
  // Writes the attendant's first_lang into the row's lang (saved), when
  // both a configuration and that column are there.
  void set_first_language();
  // Arms "timeout" with the attendant's hangup seconds, when there is a
  // configuration and the column is a number above 0.
  void start_hangup_timer();
  // Hands the call to the account the number names in the attendant's
  // domain.
  void transfer_digits(const str& number);
  // Starts the attendant for a new call: ringing the extension account, or
  // with 0 as the attendant account's own call; check_cell asks for the
  // recognition of a caller on an extension's cell phone. As enter, but a
  // caller black-listed for the account ends at once with 486 "Black
  // listed Number"; an account is handed over (target = account); fax
  // detection goes on before dial by name or the welcome, and the welcome
  // sets the statistics state "dt".
  void start(int extension, bool check_cell);
  // Connects the caller to the dialled account text.
  void call_account(const str& dialled);

  // Hand-over to a dialled account and the treatments that end ringing.
  // Each one that hands the call on, routes it or ends it sets row to 0.
  //
  // Hands the call to attendant::target by its account type: another
  // service's start, or for an extension its forwarding, do-not-disturb,
  // registration, line, address-book and anonymous rules, the no-answer
  // timers and a leg per registration (state "noise"). Target 0 or an
  // account of an unknown type gives state "not_existing".
  void transfer_to_account();
  // State "ask1": the caller is asked to say a name.
  void ask_caller_name();
  // An anonymous caller refused: missed-call notice, then the cleaned cfb
  // target (redirect) or state "blocked".
  void reject_anonymous();
  // The target is busy: every timer cancelled; cfb, callback offer
  // ("ask_cb"), mailbox "user-busy" or 486 "Busy Here".
  void on_busy();
  // The target cannot be reached: every timer cancelled; cfa, callback
  // offer, mailbox "unavailable" or 480 "Temporarily Unavailable".
  void on_unavailable();
  // Forwards the call to the number (an account or an outside number); a
  // redirection loop ends the call with 482 "Loop Detected".
  void redirect(const str& number);
  // Hands the call to the target's mailbox with the diversion reason
  // ("unconditional", "user-busy", "no-answer", "unavailable",
  // "deflection").
  void to_mailbox(const str& reason);
  // Ends every leg (487); with an attendant account or an active call
  // enters the state, else ends the call with the code and reason.
  void give_up(const str& state_name, int code, const str& reason);
  // Ends every leg and the call (487 "Request Terminated").
  void end_call();
  // The target's missed-call e-mail for this call, when there is a target.
  void report_missed_call();
  // True when the call comes from an extension and the number names that
  // same account in the attendant's domain.
  bool is_caller_extension(const str& number);
  // Places the outside call to the target's cell phone number; true when it
  // started (failover_index then holds its dial-plan position).
  bool call_cell(const str& number);

 private:
  void hand_to_service(const str& type);
  // The target's anonymous-caller rule for the From; true when it acted.
  bool apply_anonymous_rule(const str& from);
  // The target's forward column, cleaned as a phone number.
  str forward_target(const str& column);
  // The callback offer ("ask_cb") when the target is in a call and the
  // caller may camp on it; true when offered.
  bool offer_callback();
  // Arms the no-answer timers of ringing target ("mailbox" or "noanswer",
  // "extension", and "cell" after cell_seconds when there are phones).
  void arm_ring_timers(bool cell_call, bool has_phones, int cell_seconds);
  // One leg per registration of target with the From text; the To, ring
  // tone and picture as the hand-over gives them.
  void ring_registrations(const std::set<int>& phones, const str& from,
                          bool analyse_dtmf);
  // The key of a menu state, of "wait_digits", of dial by name, of
  // "special"; and what a result code of the evaluation leads to (after
  // the "#" of "wait_digits" when pound).
  void on_menu_key(char key);
  void on_wait_digits_key(char key);
  void on_name_key(char key);
  void on_special_key(char key);
  void act_on_result(const str& result, bool pound);
  // The restore code of an admin caller.
  void restore_configuration();

 public:
  // Events of the call and of the legs it placed:
  void on_ringing(const call_event& event);
  // a leg answered; true when the caller and that leg may be joined;
  bool on_leg_connected(const call_event& event);
  void on_response(int code, const call_event& event, const str& redirect);
  void on_hangup();
  // the prompt list of a called leg (its key) ended;
  void on_leg_media_end(const str& leg);
  // A key of the caller (one character; any other text is only logged),
  // also the "#" of the "press" timer: every dialog timer of the call is
  // cancelled and the hang-up timer armed again, then the key acts by the
  // state (the menu, dial by name, the special codes, the callback offer,
  // the cell-phone menu, the end of call screening). Afterwards
  // "wait_digits", and "search_name" with keys, arm "press" for 3 s with
  // "#"; every other state cancels it.
  void on_dtmf(const str& digit);
  // a key pressed on a called leg (its key);
  void on_called_dtmf(const str& leg, const str& digit);
  void on_timeout(const str& name, const str& argument);

  // Digit evaluation and dial by name (attendant_digits.cpp). Result codes:
  // "n" the name trigger, "c" complete (call target, 0 for nothing), "s"
  // several names (choices), "m" mailbox of target, "r" a menu key whose
  // code is now in digits, "l" the language was switched, "" more keys.
  //
  // What digits (the key just pressed: a digit, or "#") mean so far; target
  // starts at 0. May change digits and the row's lang (saved at once).
  str evaluate_digits(const str& key);
  // Whether digits select the menu key of these attendants columns; then
  // result is "r" (digits = its code; cleaned unless matched with "#") or
  // "l". An input that digits may still grow into sets prefix.
  bool match_menu_key(const str& input_column, const str& prompt_column,
                      const str& code_column, const str& key, bool& prefix,
                      str& result);
  // False when the digits equal a word of the attendant's excluded column.
  bool dial_allowed(const str& number);
  // The names that name_digits match (once at least min_digits keys):
  // "c" with target (0: none), "s" with choices when the matches cannot be
  // told apart by more keys, "" otherwise.
  str name_search_step();

  // The menu's actions (attendant_keys.cpp).
  //
  // The target announced first ("say_name") unless verify is "false", else
  // handed over at once (target 0: "not_existing").
  void dial_target();
  // Routes the call anew to the SIP URI of digits in the domain, on behalf
  // of the calling extension, else of the attendant account; row becomes 0.
  void route_digits();

  // The cell-phone menu, the callback booking and call screening
  // (attendant_cell_menu.cpp).
  //
  // Option key of the cell-phone menu (the options as its prompt offers
  // them): outbound dialling, a callback through the domain's calling
  // card, the target's mailbox (owner access), the menu or the credit.
  void on_cell_menu_key(char key);
  // Books an autocallback row from the caller to target; "callback_active".
  void book_callback();
  // Rings the target's registrations (and cell phone) for a screened call
  // whose caller recorded a name; "ask3", or the unavailable treatment.
  void start_screened_call();

  // Call screening on the answering leg. The announcement played to the called
  // party of a screened call ("ask3" and "ask4"): who calls (the recorded name)
  // and the options, then a pause; the empty text in any other state.
  str screening_prompts() const;
  // DeleteFile for the screened caller's recorded name, when there is one;
  // record_file becomes empty.
  void delete_record_file();

  str call_id;
  int row = 0;      // calls row; 0 when not found or let go
  int account = 0;  // attendant account; 0 on a plain extension call
  int domain = 0;   // domain of the account, else of the call
  int config = 0;   // attendants row of the account; 0 without one
  str state;
  str digits;  // dialled so far, or the target text of a hand-over
  int target = 0;
  str choices;  // dial-by-name offers: account numbers, blank-separated
  str record_file;
  str forward_to;
  str name_digits;
  int failover_index = 0;
  str files;  // ivr_files as loaded; never written back

 private:
  str attendant_column(const str& column) const;
  str welcome_file() const;
  str menu_item(int key) const;
  str main_menu();
  str account_name(int account_row) const;
  str cell_phone_menu() const;
  str own_address_prompt() const;

  str loaded_state;
  str loaded_vars[6];  // ivr_var1 .. ivr_var6
};

// True for "noise", "ringing" and "redirecting".
bool attendant_state_is_ringing(const str& state);
// True when the calls row's extension column names an account whose
// extension setting admin is "true".
bool call_from_admin(int row);
// Every dialog timer of the call cancelled and every leg that references it
// ended (487).
void cancel_ringing_legs(const str& call_id);
// True unless the domain's canon column is "false".
bool domain_rewrites_to(int domain);

// Rules of the hand-over to an account, shared with other services.
// ctrl_run_mutex held.
//
// Whether the caller of the calls row may wait for a callback from the
// account: the domain's camp_enabled (setting 188 when empty), the lists,
// a known cell phone, an internal caller.
bool camp_on_allowed(int row, int domain, int account);
// False when the account is on do-not-disturb for everybody, its
// forwarding account has no registration or it has no free line.
bool account_can_be_called(int account);
// Seconds until an unanswered call goes to the mailbox; 100000 (no timer)
// when the mailbox is off; mb_timeout of the extension, else the domain's,
// else 20.
int account_mailbox_timeout(int account);
// Seconds until an unanswered call is forwarded to cfn: cfn_timeout of the
// extension, else the domain's, else 20.
int account_cfn_timeout(int account);
// "black", "white" or empty: the account's own address-book entry for the
// number, else the domain-wide one (the account's domain when an account
// is given). Empty for an empty number.
str adrbook_type(int account, const str& number, int domain);
// True when the text names an anonymous caller ("anonymous", "Anonymous"
// or the anonymous From of SIP); false for the empty text.
bool is_anonymous_caller(const str& text);
// The no-timer value of the timeouts above, in seconds.
constexpr int no_call_timeout = 100000;

// Numbers the screening recordings "recordings/anonymousN.wav": starts at 1
// with each process; changed only under ctrl_run_mutex.
extern int anonymous_record_counter;

// Plays the first item of the leg's ivr_files queue to the leg (once, with
// an end report and DTMF analysis, answered 200 "Ok") and saves the rest of
// the queue; false, sending nothing, when the queue is empty. ctrl_run_mutex
// held.
bool play_next_leg_prompt(int leg_row);
