// The keys of a mailbox call: the common steps, the PIN entry with its
// per-call limit, the owner's menu, listening, callback and star code, the
// recorded name, the greetings and a new PIN; the owner's ends of playback.
#include <map>

#include "bus/playback_messages.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/calls.h"
#include "callcontrol/extension_settings.h"
#include "callcontrol/routing.h"
#include "callcontrol/trunk_numbers.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/prompts.h"
#include "config/recording_files.h"
#include "config/schema.h"
#include "foundation/clock.h"
#include "foundation/constants.h"
#include "foundation/files.h"
#include "foundation/guess_wait.h"
#include "foundation/log.h"
#include "foundation/text_util.h"
#include "services/dialog_timers.h"
#include "sip/status_codes.h"
#include "voicemail/mailbox.h"
#include "voicemail/mailbox_states.h"
#include "voicemail/message_store.h"

namespace {

const int key_inactivity_seconds = 0;
// The count lives in col_ivr_var6 of the call row, so it belongs to the call and not to the
// mailbox. At 3, pin_key ignores further keys and media_end_owner ends the call once the wrong-PIN
// prompt has finished.
const int wrong_pins_per_call = 3;
const int default_pin_length = 4;
// A complete PIN parked until the mailbox's guessing wait ends, and the
// dialog timer that tests it then.
const str st_pin_parked("pin_test");
const str timer_pin_test("pintest");

// Wrong PINs per mailbox account, across calls.
guess_waits& mailbox_pin_waits() {
  // Built on first use and shared by all mailbox calls; entries are told apart by the account
  // number as text.
  static guess_waits waits(pin_guess_rule);
  return waits;
}

// Whole seconds: the division drops the fraction, so the millisecond times made from it move in
// steps of 1000.
int64_t monotonic_seconds() { return rtimestamp::now().value / 1000000000; }

// States in which the keys belong to the person leaving a message. on_dtmf asks this first, so
// these states do not reach the PIN or owner handlers.
bool caller_state(const str& s) {
  return s == st_announcement || s == st_anorec || s == st_full ||
         s == st_record || s == st_after_recording || s == st_announcement2 ||
         s == st_announcement3 || s == st_thanks || s == st_thanks2;
}

}  // namespace

// A replaceable clock that must count in seconds, since pin_key and check_pin multiply its result
// by 1000 before handing it to the guessing waits.
int64_t (*mailbox_pin_clock)() = monotonic_seconds;

// Sends a key to one handler, chosen by state. Row 0 means the call has left the mailbox, as after
// route_to_buffer. The length test protects the handlers that read k[0] unchecked. A key pressed
// while a PIN is parked is dropped, though it still sets the inactivity timer, so digits stays the
// PIN that was parked.
void mailbox::on_dtmf(const str& k) {
  if (!row) return;
  if (k.length() != 1) {
    if (log_enabled(log_app, 0))
      log_write(log_app, 0, str::format("Received unknown DTMF %s", &k),
                str::null);
    return;
  }
  set_inactivity_timer(key_inactivity_seconds);
  if (caller_state(state)) {
    caller_key(k);
    return;
  }
  if (state == st_pin_parked) return;  // keys wait for the parked test
  if (state == st_ask_pin || state == st_wait_pin || state == st_wrong_pin) {
    pin_key(k);
    return;
  }
  owner_key(k);
}

// Collects digits and submits the entry once it is as long as the stored PIN, without waiting for
// #. With PIN 4711 the fourth digit submits it; 4, 7, # submits 47, which counts as a wrong PIN.
// Star empties the entry.
void mailbox::pin_key(const str& k) {
  int wrong = calls.get(row, col_ivr_var6).to_int();
  if (wrong >= wrong_pins_per_call) return;
  bool digit = k[0] >= '0' && k[0] <= '9';
  if (state == st_wrong_pin) {
    // The first key after a wrong PIN already belongs to the next try: a digit becomes its first
    // digit, another key only leaves the prompt.
    digits = digit ? k : str();
    enter_state(st_wait_pin);
    return;
  }
  if (digits.empty()) answer();
  if (digit)
    digits += k;
  else if (k == c_star)
    digits = str();
  str pin = get_extension_setting(account, col_mb_pin);
  if (k != "#" && digits.length() < pin.length()) return;
  // The own extension is tested at once; others wait out the mailbox's
  // guessing wait, parked on a timer (no lock, no media thread).
  bool own_phone = calls.get(row, col_extension) == str(account, 1);
  int64_t wait = own_phone ? 0
                           : mailbox_pin_waits().wait_ms(
                                 str(account, 1), mailbox_pin_clock() * 1000);
  if (wait > 0) {
    // Set directly, not through enter_state: prompts() has no list for this state and would log it
    // as illegal.
    state = st_pin_parked;
    // Rounded up to whole seconds so that the timer is not set shorter than the wait: 1500 ms
    // gives 2 and 1 ms gives 1, where plain division would give 1 and 0.
    set_call_timeout(key, static_cast<int>((wait + 999) / 1000),
                     timer_pin_test);
    return;
  }
  check_pin();
}

// Tests digits, either straight from pin_key or from pin_timer after a wait. An empty stored PIN
// matches nothing, so no entry opens such a mailbox. digits is emptied on both outcomes because
// later menus collect their own input in it.
void mailbox::check_pin() {
  str pin = get_extension_setting(account, col_mb_pin);
  str box(account, 1);
  if (!pin.empty() && digits == pin) {
    mailbox_pin_waits().succeeded(box);
    digits = str();
    calls.set(row, col_ivr_var6, str(), true, true);
    load_messages();
    enter_state(new_count() > 0 ? st_read_messages : st_menu);
    return;
  }
  digits = str();
  // Failures from the own extension are recorded too, although pin_key lets that extension skip
  // the wait, so wrong tries there can make other phones wait.
  mailbox_pin_waits().failed(box, mailbox_pin_clock() * 1000);
  // Equality, not >=, so the notice is logged when the count reaches the limit and not for each
  // failure above it.
  if (mailbox_pin_waits().failures(box, mailbox_pin_clock() * 1000) ==
      pin_guess_rule.free_failures) {
    str alias = user_alias_name(account);
    if (log_enabled(log_app, 2))
      log_write(log_app, 2,
                str::format("Mailbox %s: wrong PINs from several calls, its "
                            "PIN answers wait from now on",
                            &alias),
                str::null);
  }
  // A stored 2 becomes 3 here and reaches the limit. The state still becomes st_wrong_pin, so the
  // prompt is heard before media_end_owner ends the call.
  int wrong = calls.get(row, col_ivr_var6).to_int() + 1;
  calls.set(row, col_ivr_var6, str(wrong, 1), true, true);
  if (wrong >= wrong_pins_per_call) {
    str alias = user_alias_name(account);
    if (log_enabled(log_app, 3))
      log_write(log_app, 3,
                str::format("Mailbox %s: call ended after %d wrong PINs",
                            &alias, wrong),
                str::null);
  }
  enter_state(st_wrong_pin);
}

// Returns whether the timer name was this one. That holds even if the state has moved on
// meanwhile; the late timer then tests nothing.
bool mailbox::pin_timer(const str& name) {
  if (name != timer_pin_test) return false;
  if (state != st_pin_parked) return true;
  state = st_wait_pin;
  check_pin();
  return true;
}

void mailbox_pin_waits_clear() { mailbox_pin_waits().clear(); }

// Entries are separated by blanks and have the form row:number. In 17:1 23:2 the first entry is
// 17:1 and the part before its colon gives row 17. An empty list gives 0, which listen_key takes
// as no message.
int mailbox::first_entry() {
  return message_list.field(0, ' ').field(0, ':').to_int();
}

// Shortens the list only; the message itself stays stored. 17:1 23:2 becomes 23:2, and a list of
// one entry becomes empty.
void mailbox::drop_entry() {
  int space = message_list.find(str(" "));
  message_list = space < 0 ? str() : message_list.substr(space + 1);
}

// Any listed message leads to reading here, whereas check_pin asks for a new one.
str mailbox::owner_start_state() {
  load_messages();
  return message_list.empty() ? st_menu : st_read_messages;
}

void mailbox::owner_start() { enter_state(owner_start_state()); }

void mailbox::owner_key(const str& k) {
  // A reference, so it changes as soon as a handler enters another state. The else-if chain keeps
  // the same key from reaching a second handler.
  const str& s = state;
  if (s == st_menu || s == st_read_messages) {
    menu_key(k);
  } else if (s == st_read_short || s == st_read_env || s == st_next_message) {
    listen_key(k);
  } else if (s == st_call_back || s == st_starcode) {
    leave_key(k);
  } else if (s == st_name_greet || s == st_name_rec || s == st_name_postrec ||
             s == st_name_play) {
    name_key(k);
  } else if (s == st_greet_rec || s == st_greet_postrec || s == st_greet_play ||
             s == st_greet_list) {
    greeting_key(k);
  } else if (s == st_pin_greet || s == st_pin_enter || s == st_pin_verify) {
    new_pin_key(k);
  } else if (s == st_mm1 || s == st_cc1 || s == st_move_mailbox) {
    destination_key(k);
  } else {
    move_key(k);
  }
}

void mailbox::menu_key(const str& k) {
  if (state == st_read_messages) {
    if (k == c_star) enter_state(st_menu);
    // Cuts the counts short and goes where the end of that prompt would go in media_end_owner.
    if (k == "#") next_message(false);
    return;
  }
  if (k == "1") {
    enter_state(st_read_messages);
  } else if (k == "2") {
    enter_state(st_pin_greet);
  } else if (k == "3") {
    enter_state(st_name_prerec);
  } else if (k == "4") {
    enter_state(st_greet_prerec);
  } else if (k == "5") {
    enter_state(st_rec1);
  } else if (k == "9") {
    enter_state(st_greet_list);
  } else if (k == c_star) {
    // The star stays the first character of the code and leave_key appends to it: star, 7, 2, #
    // routes star followed by 72.
    digits = c_star;
    enter_state(st_starcode);
  }
}

void mailbox::listen_key(const str& k) {
  bool playing = state != st_next_message;
  // Read before drop_entry(), after which the next message would be first; key 7 must delete the
  // current one.
  int m = first_entry();
  if (k == "0") {
    // Only the prompts change. The state stays, so the keys keep their meaning during the help.
    pending = help_list();
    play_prompts();
  } else if (k == "4") {
    enter_state(st_read_short);
  } else if (k == "5") {
    enter_state(st_read_env);
  } else if (k == "6") {
    digits = str();
    enter_state(audio_file_known(str("mb_to_move2"), call_language(row))
                    ? st_move_mb2
                    : st_move_mailbox);
  } else if (k == "7") {
    drop_entry();
    if (m) delete_message(m);
    mailbox_update_mwi(account);
    enter_state(st_message_deleted);
  } else if (k == "8") {
    str caller = caller_text(m);
    // Without a speakable caller there is nothing to dial, so the key is ignored and the message
    // keeps its new flag.
    if (caller.empty()) return;
    messages.set(m, col_new, str("false"), true, true);
    mailbox_update_mwi(account);
    digits = caller;
    enter_state(st_call_back);
  } else if (k == "9") {
    if (m && messages.row_exists(m))
      messages.set(m, col_new, str("false"), true, true);
    mailbox_update_mwi(account);
    next_message(true);
  } else if (k == "#") {
    next_message(true);
  } else if (k == c_star) {
    enter_state(st_menu);
  } else if (playing && (k == "1" || k == "2" || k == "3")) {
    // Key 1 steps down from -1, key 3 steps up from 2, and key 2 switches between 1 and 0. From an
    // empty speed the keys 3, 3, 2, 2, 1, 1 send 2, 3, 1, 0, -1, -2. The result is kept in speed,
    // as the next step starts from it.
    int now = speed.to_int();
    int next;
    if (k == "1")
      next = now < 0 ? now - 1 : -1;
    else if (k == "2")
      next = !speed.empty() && now != 1 ? 1 : 0;
    else
      next = now < 2 ? 2 : now + 1;
    send_set_playback_speed(key, next);
    speed = str(next, 1);
  }
}

// Hands the call over to the number in digits, at the mailbox's own domain. row is copied and set
// to 0 before route_call, so from then on on_dtmf ignores keys for this mailbox.
void mailbox::route_to_buffer() {
  call_set_stat_state(row, str());
  int r = row;
  row = 0;
  route_call(account, r, make_sip_uri(digits, domain).to_string(), str());
}

// For a callback the number is already in digits, so 1 routes it and star goes back to the same
// message. For a star code the keys are collected until #.
void mailbox::leave_key(const str& k) {
  bool digit = k[0] >= '0' && k[0] <= '9';
  if (state == st_call_back) {
    if (k == "1") route_to_buffer();
    if (k == c_star) enter_state(st_next_message);
    return;
  }
  if (digit) {
    digits += k;
  } else if (k == "#") {
    if (!digits.empty()) route_to_buffer();
  } else if (k == c_star) {
    enter_state(st_menu);
  }
}

// While recording, only # and star count. During playback these two return to the choices, while 1
// to 4 act at once as they do in st_name_postrec. Key 4 turns the name off but leaves its
// recording in place.
void mailbox::name_key(const str& k) {
  const str& s = state;
  if (s == st_name_greet) {
    if (k == "1") enter_state(st_name_prerec);
    if (k == "2") {
      set_extension_setting(account, col_name_use, str("false"));
      owner_start();
    }
  } else if (s == st_name_rec) {
    if (k == "#" || k == c_star) enter_state(st_name_postrec);
  } else if (s == st_name_play && (k == "#" || k == c_star)) {
    enter_state(st_name_postrec);
  } else if (k == "1") {
    enter_state(st_name_play);
  } else if (k == "2" || k == "4") {
    set_extension_setting(account, col_name_use,
                          str(k == "2" ? "true" : "false"));
    owner_start();
  } else if (k == "3") {
    enter_state(st_name_prerec);
  } else if (k == c_star && s == st_name_postrec) {
    owner_start();
  }
}

void mailbox::greeting_key(const str& k) {
  const str& s = state;
  if (s == st_greet_list) {
    if (k == "0" || k == "9") {
      // greeting() uses a standard text only while col_personal is empty, so it is cleared here;
      // col_name_use then decides whether the name is spoken.
      set_extension_setting(account, col_personal, str());
      set_extension_setting(account, col_name_use,
                            str(k == "0" ? "true" : "false"));
      enter_state(st_menu);
    } else if (k[0] >= '1' && k[0] <= '5') {
      // Only numbers in the stored list may be chosen. greeting_choice() has pruned that list
      // while building the prompt for this state.
      std::set<str> numbers = split_to_set(
          get_extension_setting(account, col_personal_greetings), ' ');
      if (!numbers.count(k)) return;
      set_extension_setting(account, col_personal,
                            personal_greeting_file(account, k));
      enter_state(st_menu);
    } else if (k == c_star) {
      enter_state(st_menu);
    }
  } else if (s == st_greet_rec) {
    if (k == "#" || k == c_star) enter_state(st_greet_postrec);
  } else if (s == st_greet_play && (k == "#" || k == c_star)) {
    enter_state(st_greet_postrec);
  } else if (k == "1") {
    enter_state(st_greet_play);
  } else if (k == "2") {
    set_extension_setting(account, col_personal,
                          personal_greeting_file(account, str("1")));
    owner_start();
  } else if (k == "3") {
    enter_state(st_greet_prerec);
  } else if (k == "4") {
    remove_file(personal_greeting_file(account, str("1")), true);
    std::set<str> numbers = split_to_set(
        get_extension_setting(account, col_personal_greetings), ' ');
    numbers.erase(str("1"));
    set_extension_setting(account, col_personal_greetings, join_set(numbers));
    owner_start();
  } else if (k == c_star && s == st_greet_postrec) {
    owner_start();
  }
}

namespace {

// The length of a new PIN: the domain's mb_pinsize, 4 when that is below 1
// or no number.
int new_pin_length(int domain) {
  str size = domains.get(domain, col_mb_pinsize);
  int n = size.to_int();
  return size.is_number() && n >= 1 ? n : default_pin_length;
}

}  // namespace

// Moves to the check without # as soon as the length is reached: with length 4, the fourth digit
// does it. The new PIN is stored only when 1 confirms it, and must be stored before digits is
// emptied.
void mailbox::new_pin_key(const str& k) {
  bool digit = k[0] >= '0' && k[0] <= '9';
  const str& s = state;
  if (s == st_pin_verify) {
    if (k == "1") set_extension_setting(account, col_mb_pin, digits);
    if (k == "1" || k == c_star) {
      digits = str();
      enter_state(st_menu);
    }
    return;
  }
  if (digit) {
    // Must come before enter_state, which changes what s refers to. In st_pin_greet the digit
    // replaces whatever an abandoned entry left behind.
    digits = s == st_pin_greet ? k : digits + k;
    if (s == st_pin_greet) enter_state(st_pin_enter);
    if (digits.length() >= new_pin_length(domain)) enter_state(st_pin_verify);
  } else if (k == c_star) {
    enter_state(s == st_pin_greet ? st_menu : st_pin_greet);
  }
}

// Picks what follows when a prompt or recording ends by itself. Menus repeat, a lead-in prompt
// goes on to its recording, and a recording goes on to its choices. States without a branch, such
// as st_ask_pin and st_pin_greet, stay as they are.
void mailbox::media_end_owner() {
  const str& s = state;
  if (s == st_menu) {
    enter_state(st_menu);
  } else if (s == st_read_messages || s == st_message_deleted ||
             s == st_move_confirm) {
    next_message(false);
  } else if (s == st_read_env || s == st_read_short) {
    enter_state(st_next_message);
  } else if (s == st_next_message) {
    // Remembered before next_message() can move the list on, so that the new flag is cleared on
    // the message just heard. The row is checked afterwards, as it may be gone.
    int m = first_entry();
    next_message(true);
    if (messages.row_exists(m)) {
      messages.set(m, col_new, str("false"), true, true);
      mailbox_update_mwi(account);
    }
  } else if (s == st_wrong_pin) {
    if (calls.get(row, col_ivr_var6).to_int() >= wrong_pins_per_call)
      end_call();
    else
      enter_state(st_ask_pin);
  } else if (s == st_name_greet || s == st_name_postrec ||
             s == st_greet_postrec || s == st_after_recording ||
             s == st_move_mb2) {
    enter_state(s);
  } else if (s == st_name_prerec) {
    enter_state(st_name_rec);
  } else if (s == st_name_rec || s == st_name_play) {
    enter_state(st_name_postrec);
  } else if (s == st_greet_prerec) {
    enter_state(st_greet_rec);
  } else if (s == st_greet_rec || s == st_greet_play) {
    enter_state(st_greet_postrec);
  } else if (s == st_move_rec1) {
    enter_state(st_move_rec2);
  } else if (s == st_move_rec2) {
    enter_state(audio_file_known(str("mb_to_move2"), call_language(row))
                    ? st_move_mb2
                    : st_move_confirm);
  } else if (s == st_rec1) {
    enter_state(st_rec2);
  } else if (s == st_mm1) {
    enter_state(st_mm3);
  } else if (s == st_mm2 || s == st_cc2) {
    enter_state(message_list.empty() ? st_menu : st_move_mb2);
  } else if (s == st_mm3) {
    after_move_or_copy();
  }
}
