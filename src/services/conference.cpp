// The conference room: loading and write-back, the start, the states and
// their prompts, PIN entry, the chair's codes and the hang-up.
#include "services/conference.h"

#include <algorithm>

#include "bus/call_state_messages.h"
#include "bus/media_path_messages.h"
#include "bus/recording_messages.h"
#include "callcontrol/call_columns.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/calls.h"
#include "callcontrol/phrases.h"
#include "config/account_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/clock.h"
#include "foundation/constants.h"
#include "foundation/guess_wait.h"
#include "foundation/log.h"
#include "records/wipers.h"
#include "services/dialog_timers.h"
#include "sip/status_codes.h"

// Drives a caller through a conference room, from the greeting to the mixer and out again. start
// plays the greeting; after that on_media_end moves on when a prompt list runs out, on_dtmf when a
// key arrives and on_timeout when a parked PIN may be tested. They change state mostly through
// set_state, which loads the next prompts or calls enter_mixer. A good PIN passes through admit,
// which fixes role, schedule and destination before the next prompts are chosen. Between events
// the progress lives in the leg's calls row, while the wrong-PIN waits and the name counter live
// in the process.
const str conference_welcome("welcome");
const str conference_enterpin("enterpin");
const str conference_wrongpin("wrongpin");
const str conference_ask("ask");
const str conference_rec("rec");
const str conference_rightpin("rightpin");
const str conference_joined("conference");
// A complete PIN waits here, keys ignored, until the room's guessing wait
// ends and the timer tests it.
const str conference_pinwait("pinwait");

namespace {

const str role_chair("chair");
const str role_participant("participant");
const str type_scheduled("scheduled");
const str intro_none("none");
const str intro_name("name");
const str name_recording_id("recname");
const str wiper_prefix("c:");
const str blank(" ");
const str line_space(" \t\r\n");
// Counted per call in chair_keys: two wrong PINs leave the call up and the third ends it.
const int wrong_pins_allowed = 3;
const str timer_pin_test("pintest");

// Wrong PINs per room account, across calls.
guess_waits& room_pin_waits() {
  // A local static outlives the conference objects, which last for one event, so failures from
  // different calls to a room add up under its account id.
  static guess_waits waits(pin_guess_rule);
  return waits;
}

void log_conference(int level, const str& text) {
  if (log_enabled(log_app, level)) log_write(log_app, level, text, str::null);
}

str joined(const str& a, const str& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + blank + b;
}

}  // namespace

int conference_name_counter = 1;

void conference_pin_waits_clear() { room_pin_waits().clear(); }

int conference_pin_length(const str& length) {
  int n = length.to_int();
  if (n <= 3) return 6;
  return std::min(n, 9);
}

bool usable_moderator_pin(const str& pin) {
  // The PIN will serve as the destination of the conference. An open room's destination begins
  // with "-", so a PIN of digits alone cannot meet one.
  if (pin.empty() || pin.length() > 9 || pin[0] == '0') return false;
  for (int i = 0; i < pin.length(); ++i)
    if (pin[i] < '0' || pin[i] > '9') return false;
  return true;
}

str conference_recording_name(const str& text) {
  bool ok = !text.empty();
  for (int i = 0; i < text.length() && ok; ++i)
    ok = (text[i] >= '0' && text[i] <= '9') || text[i] == '-';
  if (!ok) {
    log_conference(
        1, str::format("Conference: Refusing recording name %s", &text));
    return str();
  }
  return str::format("%s/conference%s.wav", &c_recordings, &text);
}

bool room_recording_active(int room_account) {
  for (int r :
       calls.select(col_ivr_user, str(room_account, 1), table::all, 0, false))
    if (!calls.get(r, col_rec).empty()) return true;
  return false;
}

conference::conference(const str& call_id) : key(call_id) {
  row = calls.find(col_id, key);
  if (!row) {
    log_conference(0, str::format("Conference: Cannot find call %s", &key));
    return;
  }
  // Each read_ copy keeps the value as loaded; the destructor compares against it to find what the
  // handler changed.
  state = read_state = calls.get(row, col_ivr_state);
  files = read_files = calls.get(row, col_ivr_files);
  pin_digits = read_var1 = calls.get(row, col_ivr_var1);
  chair_keys = read_var2 = calls.get(row, col_ivr_var2);
  read_var3 = calls.get(row, col_ivr_var3);
  // For "chair 12" the role is "chair" and the schedule row "12"; an open room leaves the second
  // word empty.
  role = read_var3.word(0, blank);
  schedule = read_var3.word(1, blank);
  destination = read_var4 = calls.get(row, col_ivr_var4);
  name_file = read_var6 = calls.get(row, col_ivr_var6);
  room_user = calls.get(row, col_ivr_user);
  room_account = room_user.to_int();
  if (room_account && users.row_exists(room_account))
    room_row = users.get(room_account, col_id).to_int();
  if (!conferences.row_exists(room_row)) room_row = 0;
}

conference::~conference() {
  // The handler may have ended the call: wrong_pin sets row to 0 for that, and a row no longer in
  // the table is not written to either.
  if (!row || !calls.row_exists(row)) return;
  const str var3 = schedule.empty() ? role : role + blank + schedule;
  write_changed_call_columns(row,
                             {{col_ivr_state, state, read_state},
                              {col_ivr_files, files, read_files},
                              {col_ivr_var1, pin_digits, read_var1},
                              {col_ivr_var2, chair_keys, read_var2},
                              {col_ivr_var3, var3, read_var3},
                              {col_ivr_var4, destination, read_var4},
                              {col_ivr_var6, name_file, read_var6}},
                             true);
}

str conference::room_column(const str& column) {
  return room_row ? conferences.get(room_row, column) : str();
}

str conference::room_intro() { return room_column(col_intro); }

bool conference::pin_required() {
  return room_column(col_type) == type_scheduled ||
         !room_column(col_upin).empty() || !room_column(col_pin).empty();
}

void conference::write_now(const str& column, const str& value) {
  // Puts the value in the table during the handler instead of at destruction, so that a query such
  // as member_count already sees it.
  calls.set(row, column, value, true, false);
}

void conference::send_play(const str& file) {
  send_set_dialog_state(key, file, false, true, str(), true, sip_ok, c_ok,
                        str());
}

void conference::stop_prompt() {
  send_set_dialog_state(key, str(), false, false, str(), true, sip_ok, c_ok,
                        str());
}

int conference::member_count() {
  if (destination.empty()) return 0;
  return calls.count2(col_ivr_user, room_user, col_ivr_var4, destination);
}

void conference::start() {
  if (!row) return;
  call_set_state(row, str("connected"), false);
  hangup_referencing_calls(key);
  pin_digits.clear();
  chair_keys.clear();
  role.clear();
  schedule.clear();
  str language = room_column(col_language);
  if (!language.empty()) write_now(col_lang, language);
  state = conference_welcome;
  files = prompt_files();
  play_next();
}

str conference::prompt_files() {
  if (state == conference_welcome) {
    if (room_intro() != intro_none || pin_required())
      return joined(bi_space, str("$a/co_welcome_conference.wav"));
    // The destination has to be known before set_state, which hands it to the mixer: account 41
    // gives "-41".
    destination = str("-") + room_user;
    write_now(col_ivr_var4, destination);
    set_state(conference_joined);
    return str();
  }
  if (state == conference_enterpin) return str("$a/co_enter_pin.wav");
  if (state == conference_wrongpin) return str("$a/co_wrong_pin.wav");
  if (state == conference_ask)
    return joined(str("$a/co_say_name.wav"), mb_beep);
  if (state != conference_rightpin) return str();
  str list("$a/co_right_pin.wav");
  // This leg is counted too, because its ivr_var4 was written before this state. A count of 1
  // means the caller is alone; 4 gives "there are", the number 3 and "more participants".
  int n = member_count();
  if (n == 1) {
    list = joined(list, str("$a/co_only_one.wav"));
  } else if (n == 2) {
    list = joined(list, str("$a/co_there_is.wav"));
  } else if (n >= 3) {
    list = joined(list, str("$a/co_there_are.wav"));
    list = joined(list, say_number(n - 1));
    list = joined(list, str("$a/co_more_participants.wav"));
  }
  int s = schedule.to_int();
  if (s && schedules.get(s, col_record) == str::t)
    list = joined(list, str("$a/co_record.wav"));
  return list;
}

bool conference::play_next() {
  if (files.empty()) return false;
  str first = files.word(0, blank);
  // For "a b c" this plays a and keeps "b c", which the destructor stores so that the next
  // on_media_end goes on with b.
  files = trim(files.words_from(1, blank), line_space);
  send_play(first);
  return true;
}

void conference::after_pin() {
  set_state(room_intro() == intro_name ? conference_ask : conference_rightpin);
}

void conference::set_state(const str& next) {
  if (next == state) return;
  call_set_stat_state(row, str(next == conference_joined ? "dt" : "dw"));
  // The same id with an empty file name ends the recording that entering this state began, so each
  // change to another state stops it.
  if (state == conference_rec)
    send_set_recording(key, name_recording_id, str(), false);
  if (next == conference_rec) {
    name_file =
        str::format("%s/conf%d.wav", &c_recordings, conference_name_counter++);
    // The destination must be set by now, as it is part of the clean-up key; admit and
    // on_media_end set it before after_pin.
    wiper_add(wiper_prefix + destination, name_file);
    stop_prompt();
    send_set_recording(key, name_recording_id, name_file, false);
  }
  state = next;
  if (next != conference_joined) {
    // States without prompts, such as the name recording and the PIN wait, get an empty list here,
    // which also drops files left over from the state before.
    files = prompt_files();
    if (!files.empty()) play_next();
    return;
  }
  enter_mixer();
}

void conference::enter_mixer() {
  send_set_dialog_state(key, str(), false, false, destination,
                        role == role_chair, sip_ok, c_ok, str());
  write_now(col_ivr_var5, time_ms_to_text(time_ms_now()));
  if (!name_file.empty())
    send_play_conference_announcement(key, destination,
                                      joined(c_file_dingdong, name_file));
  else if (room_intro() != intro_none)
    send_play_conference_announcement(key, destination, c_file_dingdong);
  int s = schedule.to_int();
  // A scheduled conference is recorded once its chair joins; a participant does not start it. An
  // open room has an empty schedule, so this branch and start_room_recording exclude each other.
  if (role == role_chair && s && schedules.get(s, col_record) == str::t) {
    str file = conference_recording_name(destination);
    if (!file.empty()) send_set_recording(key, destination, file, true);
  }
  if (schedule.empty()) start_room_recording();
}

// An open room of a domain that records internal calls: the first member
// in the mixer starts the room's recording and marks its row.
void conference::start_room_recording() {
  // The check reads rec on the room's legs and the last line here fills it, so later members find
  // the recording running while that leg stays in the table.
  if (room_recording_active(room_account)) return;
  int domain = user_domain(room_account);
  if (domains.get(domain, col_rec_internal) != str::t) return;
  str seconds(unsigned(time_ms_to_seconds(time_ms_now())), 1);
  str file =
      conference_recording_name(str::format("%s-%s", &seconds, &room_user));
  if (file.empty()) return;
  send_set_recording(key, room_user, file, true);
  write_now(col_rec, file);
}

void conference::on_media_end() {
  if (!row || play_next()) return;
  if (state == conference_welcome) {
    if (pin_required()) {
      set_state(conference_enterpin);
      return;
    }
    destination = str("-") + room_user;
    write_now(col_ivr_var4, destination);
    after_pin();
  } else if (state == conference_wrongpin) {
    set_state(conference_enterpin);
  } else if (state == conference_rightpin) {
    chair_keys.clear();
    set_state(conference_joined);
  } else if (state == conference_ask) {
    set_state(conference_rec);
  }
}

void conference::on_dtmf(const str& key_text) {
  if (!row) return;
  if (key_text.length() != 1) {
    log_conference(
        0, str::format("Conference: Received unknown DTMF %s", &key_text));
    return;
  }
  char c = key_text[0];
  if (state == conference_joined) {
    if (role == role_chair) chair_key(c);
    return;
  }
  if (state == conference_ask || state == conference_rightpin) return;
  if (state == conference_rec) {
    if (c == '#') set_state(conference_rightpin);
    return;
  }
  // Without a PIN to type, keys before the join do nothing.
  if (!pin_required()) return;
  pin_key(key_text);
}

void conference::pin_key(const str& key_text) {
  // The parked digits must stay as they were until the timer tests them.
  if (state == conference_pinwait) return;
  if (pin_digits.empty()) stop_prompt();
  pin_digits += key_text;
  if (!pin_test_point()) return;
  int64_t wait = room_pin_waits().wait_ms(room_user, guess_clock_ms());
  if (wait <= 0) return test_pin();
  // Parked on a timer: no lock and no media thread waits.
  set_state(conference_pinwait);
  // Rounded up to whole seconds so that the timer is not set shorter than the wait: 1200 ms gives
  // 2 s, 1000 ms gives 1 s.
  set_call_timeout(key, static_cast<int>((wait + 999) / 1000), timer_pin_test);
}

bool conference::pin_test_point() {
  int n = pin_digits.length();
  if (room_column(col_type) == type_scheduled)
    return n >= conference_pin_length(room_column(col_length));
  int chair = room_column(col_pin).length();
  int user = room_column(col_upin).length();
  // With a chair PIN of 6 digits and a user PIN of 4, tests happen at 4 digits and from 6 on, not
  // at 5. A PIN that is not set has length 0, which n, at least 1 here, does not match.
  return n == chair || n == user || n >= std::max(chair, user);
}

void conference::test_pin() {
  if (room_column(col_type) == type_scheduled)
    scheduled_pin();
  else
    open_room_pin();
}

void conference::on_timeout(const str& name) {
  if (!row || name != timer_pin_test || state != conference_pinwait) return;
  // Assigned without set_state so that the enter-PIN prompt is not played again. If the digits
  // have only the shorter of two PIN lengths, the caller can go on typing in this state.
  state = conference_enterpin;
  test_pin();
}

void conference::scheduled_pin() {
  if (pin_digits.length() < conference_pin_length(room_column(col_length)))
    return;
  // User PINs are looked up first, so a number that is the user PIN of one schedule and the
  // moderator PIN of another admits a participant.
  int s = schedules.find2(col_id, room_user, col_upin, pin_digits);
  str new_role = role_participant;
  if (!s) {
    s = schedules.find2(col_id, room_user, col_mpin, pin_digits);
    new_role = role_chair;
  }
  if (!s) {
    wrong_pin();
    return;
  }
  str mpin = schedules.get(s, col_mpin);
  // Checked for participants as well: the moderator PIN is the destination for both roles, which
  // is what brings them into one mixer.
  if (!usable_moderator_pin(mpin)) {
    str number(s, 1);
    log_conference(3, str::format("Conference: Schedule %s has no usable "
                                  "moderator PIN",
                                  &number));
    wrong_pin();
    return;
  }
  admit(new_role, s, mpin);
}

void conference::open_room_pin() {
  str chair_pin = room_column(col_pin);
  str user_pin = room_column(col_upin);
  // The chair PIN is compared first, so equal PINs admit a chair.
  if (!chair_pin.empty() && pin_digits == chair_pin) {
    admit(role_chair, 0, str("-") + room_user);
  } else if (!user_pin.empty() && pin_digits == user_pin) {
    admit(role_participant, 0, str("-") + room_user);
  } else if (pin_digits.length() >=
             std::max(chair_pin.length(), user_pin.length())) {
    // Reached at the longer length. With PINs of 4 and 6 digits, 4 unmatched digits are kept, as
    // they may be the start of the longer PIN.
    wrong_pin();
  }
}

void conference::admit(const str& new_role, int schedule_row, const str& dest) {
  room_pin_waits().succeeded(room_user);
  role = new_role;
  schedule = schedule_row ? str(schedule_row, 1) : str();
  destination = dest;
  pin_digits.clear();
  // Until now this held the number of wrong PINs; a left-over "2" would become the first character
  // of the chair's code.
  chair_keys.clear();
  write_now(col_ivr_var4, destination);
  after_pin();
}

void conference::wrong_pin() {
  room_pin_waits().failed(room_user, guess_clock_ms());
  pin_digits.clear();
  int wrong = chair_keys.to_int() + 1;
  if (wrong >= wrong_pins_allowed) {
    log_conference(
        4, str::format("Conference: Too many wrong PINs on call %s", &key));
    call_set_stat_state(row, str());
    hangup_call(row, sip_request_terminated, c_request_terminated);
    row = 0;
    return;
  }
  chair_keys = str(wrong, 1);
  set_state(conference_wrongpin);
}

void conference::chair_key(char c) {
  if (c == '*') {
    // Starts a new code. A setting of "*12" matches after *, 1, 2; after a mistyped digit the text
    // can no longer match until * is pressed again.
    chair_keys = str("*");
    return;
  }
  if (c < '0' || c > '9') return;
  chair_keys += c;
  str terminate = get_setting(setting_conf_terminate);
  str sendlist = get_setting(setting_conf_sendlist);
  if (!terminate.empty() && chair_keys == terminate) {
    log_conference(
        4, str::format("Conference cleared up by pressing %s", &terminate));
    terminate_others();
  } else if (!sendlist.empty() && chair_keys == sendlist) {
    int account = calls.get(row, col_extension).to_int();
    if (account) send_conference_status_email(account, room_user, destination);
  }
}

void conference::terminate_others() {
  row_set members = calls.select2(col_ivr_user, room_user, col_ivr_var4,
                                  destination, table::all, 0, false);
  for (int r : members) {
    // The chair's own leg stays up. The set was taken before the loop, so each row is looked up
    // again before it is used.
    if (r == row || !calls.row_exists(r)) continue;
    call_set_stat_state(r, str());
    hangup_call(r, sip_request_terminated, c_request_terminated);
  }
}

void conference::on_hangup() {
  if (!row) return;
  // The leaving leg is still counted: above 1 someone remains to hear the announcement, and
  // exactly 1 means the recorded names are no longer needed.
  int n = member_count();
  if (state == conference_joined && n > 1) {
    if (!name_file.empty())
      send_play_conference_announcement(key, destination,
                                        joined(c_file_dongding, name_file));
    else if (room_intro() != intro_none)
      send_play_conference_announcement(key, destination, c_file_dongding);
  }
  if (n == 1) wiper_delete_context(wiper_prefix + destination);
  call_set_stat_state(row, str());
}
