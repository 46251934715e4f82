// The voicemail service object (built from a leg key for one event; writes
// the changed columns back when destroyed), and the Diversion value of
// redirected calls. ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

class mailbox {
 public:
  // Loads the call's row; a gone row is logged ("Mailbox: Cannot find call
  // %s", category 3, level 0) and leaves row at 0.
  explicit mailbox(const str& key);
  // Writes back the changed ivr_* columns, saving once; nothing when row is
  // 0 (gone, ended or handed to another service).
  ~mailbox();
  mailbox(const mailbox&) = delete;
  mailbox& operator=(const mailbox&) = delete;

  // Connects the call and plays the first state; owner for the owner's own
  // menu.
  void start(bool owner);
  // Connects the call and records personal greeting 1.
  void start_greeting();
  // Events of the call's leg.
  void on_hangup();
  void on_media_end();
  void on_dtmf(const str& digit);
  void on_timeout(const str& name);

  // Switches to the state and starts its timers, recordings and prompts.
  void enter_state(const str& next);
  // The prompt list of the current state.
  str prompts();
  // Sends the pending prompt list; false when it is empty.
  bool play_prompts();
  // The first state of a call: the owner's login or the caller's greeting
  // (the mailbox-full rule).
  str first_state(bool owner);

  str key;
  int row = 0;
  int account = 0;
  bool loaded = false;
  str state;
  str message_list;
  str digits;
  str count_text;
  int current = 0;
  str speed;
  str pending;

 private:
  str read_state, read_pending, read_list, read_digits, read_counts,
      read_current, read_speed;
  int domain = 0;

  friend struct mailbox_parts;
  void load_messages();
  int new_count();
  int saved_count();
  void answer();
  void set_inactivity_timer(int seconds);
  void next_message(bool drop);
  void delete_owner_recordings();
  str new_message(const str& type);
  void stop_recording(bool hangup);
  bool to_operator();
  void route_away();
  void redirect_external(const str& destination);
  void end_call();
  void hangup_handling();
  void caller_key(const str& key);
  void owner_key(const str& key);
  void pin_key(const str& key);
  // Tests the typed PIN (digits) and moves on by the result.
  void check_pin();
  // A timer of that name that tests the parked PIN: tests it, true.
  bool pin_timer(const str& name);
  void menu_key(const str& key);
  void listen_key(const str& key);
  void leave_key(const str& key);
  void name_key(const str& key);
  void greeting_key(const str& key);
  void new_pin_key(const str& key);
  void move_key(const str& key);
  void destination_key(const str& key);
  void move_in_mm1();
  void move_confirmed();
  void copy_in_cc1();
  void copy_confirmed();
  void after_move_or_copy();
  void route_to_buffer();
  str owner_start_state();
  void owner_start();
  int first_entry();
  void drop_entry();
  str help_list();
  str greeting(bool with_recording);
  str counts_list();
  str playback_list(bool envelope);
  str name_part();
  str caller_text(int message);
  void media_end_owner();
};

// The clock of the PIN waits in seconds (monotonic); tests replace it.
// Wrong PINs count per mailbox across calls (pin_guess_rule): after three,
// a complete PIN from anywhere but the mailbox's own extension is parked
// on a dialog timer and tested when the wait ends.
extern int64_t (*mailbox_pin_clock)();

// Forgets the mailboxes' wrong PINs (tests).
void mailbox_pin_waits_clear();

// The operator destination of the mailbox: the extension's mailbox_escape,
// else the domain's.
str mailbox_escape_target(int domain, int account);

// The name part of the account in prompts: its recorded name file when
// name_use is "true" (any case), else its primary alias spelled when that
// is speakable, else empty.
str owner_name_part(int account);

// Copies the message (messages row) of the own account into the mailbox of
// every extension the destination stands for (an extension: the number
// itself; an agent group: its agents; a hunt group: its three stages), each
// recipient once: a new row and file with the same bytes, its e-mail and
// message-waiting update. False when the destination has no recipient list
// or the message's file cannot be read. ctrl_run_mutex held.
bool mailbox_copy_message(int destination, int own_account, int message,
                          const str& number);

// Tells the owner of the messages row about it: e-mail, message-waiting
// state and the cell phone call (while the row exists).
void mailbox_notify_message(int message);

// Stores the Diversion value of the account with the reason in the call's
// diversion column (saved once).
void set_diversion(int call_row, int account, const str& reason);
