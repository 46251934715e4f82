// The conference room service object: built from a leg's Call-ID for one
// event, it loads the leg's state from its calls row, runs one handler and
// writes what changed back when destroyed. A room is an account of type
// "conferences" (its conferences row: type, pin, upin, length, intro,
// language); the members of one conference are the legs with the same
// ivr_user and ivr_var4 (the room destination, which the core reads as the
// mixer id: "-" and the room account id for an open room, the schedule's
// moderator PIN for a scheduled one). Application event thread,
// ctrl_run_mutex held; no lock of its own.
#pragma once

#include "foundation/str.h"

// Leg states (ivr_state).
extern const str conference_welcome;
extern const str conference_enterpin;
extern const str conference_wrongpin;
extern const str conference_ask;
extern const str conference_rec;
extern const str conference_rightpin;
extern const str conference_joined;  // "conference"
// A complete PIN waits for the room's guessing wait to end.
extern const str conference_pinwait;

class conference {
 public:
  // Finds the leg's row and loads the state; a missing row is logged
  // "Conference: Cannot find call %s" (category 3, level 0), leaves row 0,
  // and every handler then does nothing.
  explicit conference(const str& call_id);
  // Writes each changed column back (ivr_var3 rebuilt from the role and
  // the schedule row; ivr_var5 never) and saves the row, when it exists.
  ~conference();
  conference(const conference&) = delete;
  conference& operator=(const conference&) = delete;

  // A routed call: answered (state "connected"), the legs it placed ended,
  // the room's language written to lang, the greeting (or, in a room with
  // intro "none" and no PIN, the join at once).
  void start();
  // The end of a prompt: the next file, else the next state.
  void on_media_end();
  // One key ("0"-"9", "*", "#", ...): PIN digits before the join, the
  // chair's codes after it, "#" ends the name recording. A text that is
  // not one character is logged and ignored.
  void on_dtmf(const str& key);
  // A dialog timer of the leg: "pintest" tests the PIN parked by the
  // room's guessing wait.
  void on_timeout(const str& name);
  // The leg leaves (its row still there): the leave announcement, the
  // room's recorded names removed after the last member, the statistics
  // state cleared.
  void on_hangup();

  // Enters a state: statistics state, name recording start or stop, the
  // state's prompts, or for "conference" the join with its announcement
  // and recordings. Nothing when it is the current state.
  void set_state(const str& next);
  // The prompt list of the current state ("welcome" in a room without
  // intro or PIN joins instead and gives the empty list).
  str prompt_files();
  // Plays the first file of the remaining list with an end report; false
  // when the list is empty.
  bool play_next();
  // The room is scheduled or has a pin or upin.
  bool pin_required();
  // "ask" when the intro is "name", else "rightpin".
  void after_pin();
  // The legs of the room account with this leg's destination (0 without a
  // destination); admitted legs not yet in the mixer count.
  int member_count();
  // The room's intro column.
  str room_intro();

  str key;
  int row = 0;
  str state;
  str pin_digits;   // ivr_var1
  str chair_keys;   // ivr_var2: wrong PINs before the join, the chair's keys
  str role;         // "chair", "participant" or empty
  str files;        // remaining prompt list
  str destination;  // ivr_var4
  str schedule;     // schedules row in decimal, empty for an open room
  str name_file;    // ivr_var6
  str room_user;    // ivr_user: the room account id
  int room_account = 0;
  int room_row = 0;  // conferences row, 0 when missing

 private:
  str room_column(const str& column);
  void send_play(const str& file);
  void stop_prompt();
  void write_now(const str& column, const str& value);
  void admit(const str& new_role, int schedule_row, const str& dest);
  void wrong_pin();
  void pin_key(const str& key);
  // True when the typed digits have a length at which a PIN is tested.
  bool pin_test_point();
  // Tests the typed digits against the room's or schedule's PINs.
  void test_pin();
  void scheduled_pin();
  void open_room_pin();
  void chair_key(char c);
  void terminate_others();
  void enter_mixer();
  void start_room_recording();

  str read_state, read_files, read_var1, read_var2, read_var3, read_var4,
      read_var6;
};

// The number of the next recorded name ("recordings/confN.wav"): 1 at
// every start, never stored.
extern int conference_name_counter;

// "recordings/conference%s.wav" of the text; only digits and "-" are
// taken: any other text gives the empty name, logged "Conference: Refusing
// recording name %s" (category 3, level 1).
str conference_recording_name(const str& text);
// Some leg of the room account carries a room recording in rec.
bool room_recording_active(int room_account);
// The list of the members of the conference (room account, destination)
// mailed to the extension account, when it has an e-mail address: one line
// per member with its entry time in the account's zone and its From user,
// the template "email_confstat.htm" of the account's domain, the subject
// its title, the body base64 in lines of 72 characters.
void send_conference_status_email(int account, const str& room_user,
                                  const str& destination);
// Digits of a scheduled room's PINs: its length, 3 or less (or not a
// number) giving 6, above 9 giving 9.
// Forgets the rooms' wrong PINs, counted across calls (tests).
void conference_pin_waits_clear();

int conference_pin_length(const str& length);
// A moderator PIN that can name a mixer: 1 to 9 digits, no leading 0.
bool usable_moderator_pin(const str& pin);
