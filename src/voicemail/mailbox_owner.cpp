// The keys of a mailbox call: the common steps, the PIN entry with its
// per-call limit, the owner's menu and listening, and the owner's ends of
// playback.
#include <map>

#include "callcontrol/call_ending.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/calls.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/clock.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "services/dialog_timers.h"
#include "sip/status_codes.h"
#include "voicemail/mailbox.h"
#include "voicemail/mailbox_states.h"
#include "voicemail/message_store.h"

namespace {

const int key_inactivity_seconds = 0;
const int wrong_pins_per_call = 3;
const int wrong_pins_to_lock = 10;
const int lock_minutes = 15;

// Wrong PINs in a row per mailbox account, and when the last one came.
struct pin_failures {
  int count = 0;
  int64_t last_seconds = 0;
};
std::map<int, pin_failures> pin_failure_table;  // ctrl_run_mutex

int64_t monotonic_seconds() { return rtimestamp::now().value / 1000000000; }

bool caller_state(const str& s) {
  return s == st_announcement || s == st_anorec || s == st_full ||
         s == st_record || s == st_after_recording || s == st_announcement2 ||
         s == st_announcement3 || s == st_thanks || s == st_thanks2;
}

}  // namespace

int64_t (*mailbox_pin_clock)() = monotonic_seconds;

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
  if (state == st_ask_pin || state == st_wait_pin || state == st_wrong_pin) {
    pin_key(k);
    return;
  }
  owner_key(k);
}

void mailbox::pin_key(const str& k) {
  int wrong = calls.get(row, col_ivr_var6).to_int();
  if (wrong >= wrong_pins_per_call) return;
  if (k == "*") {
    digits = str();
    if (state != st_wait_pin) enter_state(st_wait_pin);
    return;
  }
  if (state != st_wait_pin) {
    digits = str();
    answer();
    state = st_wait_pin;
    pending = str();
  }
  str pin = get_extension_setting(account, col_mb_pin);
  bool done = k == "#";
  if (!done) {
    digits += k;
    done = digits.length() >= pin.length();
  }
  if (!done) return;
  pin_failures& failures = pin_failure_table[account];
  bool own_phone = calls.get(row, col_extension) == str(account, 1);
  bool locked = failures.count >= wrong_pins_to_lock &&
                mailbox_pin_clock() - failures.last_seconds < lock_minutes * 60;
  if (!pin.empty() && digits == pin && (!locked || own_phone)) {
    pin_failure_table.erase(account);
    digits = str();
    calls.set(row, col_ivr_var6, str(), true, true);
    load_messages();
    enter_state(new_count() > 0 ? st_read_messages : st_menu);
    return;
  }
  digits = str();
  if (!locked) {
    if (failures.count >= wrong_pins_to_lock) failures.count = 0;
    if (++failures.count == wrong_pins_to_lock) {
      str alias = user_alias_name(account);
      if (log_enabled(log_app, 2))
        log_write(log_app, 2,
                  str::format("Mailbox %s: PIN entry locked for %d minutes",
                              &alias, lock_minutes),
                  str::null);
    }
  }
  failures.last_seconds = mailbox_pin_clock();
  ++wrong;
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

void mailbox::owner_key(const str& k) {
  const str& s = state;
  if (s == st_menu) {
    if (k == "1") enter_state(st_read_messages);
  } else if (s == st_read_messages) {
    if (k == "#" || k == "1") next_message(false);
  } else if (s == st_read_short || s == st_read_env || s == st_next_message) {
    int m = current;
    if (k == "9") {
      if (messages.row_exists(m))
        messages.set(m, col_new, str("false"), true, true);
      mailbox_update_mwi(account);
      next_message(true);
    } else if (k == "7") {
      delete_message(m);
      mailbox_update_mwi(account);
      int space = message_list.find(str(" "));
      message_list = space < 0 ? str() : message_list.substr(space + 1);
      enter_state(st_message_deleted);
    } else if (k == "#") {
      next_message(true);
    } else if (k == "4") {
      next_message(false);
    } else if (k == "5") {
      enter_state(st_read_env);
    }
  }
}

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
    int m = current;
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
  } else if (s == st_rec1) {
    enter_state(st_rec2);
  } else if (s == st_mm1) {
    enter_state(st_mm3);
  } else if (s == st_mm2 || s == st_cc2) {
    enter_state(message_list.empty() ? st_menu : st_move_mb2);
  } else if (s == st_mm3) {
    int m = message_list.field(0, ' ').field(0, ':').to_int();
    if (messages.row_exists(m) && messages.get(m, col_type) == "msg")
      enter_state(st_menu);
    else
      next_message(false);
  }
}
