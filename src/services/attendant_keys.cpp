// The keys a caller presses in an attendant call: the menu and its digit
// collection, dial by name and the choice among the names found, leaving a
// ringing call, the special codes, the callback offer, the cell-phone menu
// and the end of call screening.
#include "bus/dialog_timer_messages.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/extension_settings.h"
#include "callcontrol/mailbox_prefix.h"
#include "callcontrol/routing.h"
#include "callcontrol/trunk_numbers.h"
#include "config/account_lookups.h"
#include "config/config_import.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/log.h"
#include "services/attendant.h"
#include "services/attendant_name_search.h"
#include "services/attendant_state_names.h"
#include "services/system_actions.h"

namespace {

// Seconds of silence after which the "press" timer completes the digits.
constexpr int press_seconds = 3;
const str pound_text("#");

bool is_digit(char k) { return k >= '0' && k <= '9'; }

// The states whose keys start the collection of digits.
bool is_menu_state(const str& s) {
  // The announcements of a failed attempt count as menu states too, so a caller can key another
  // number without going back first.
  return s == aa_state_ask_extension || s == aa_state_blocked ||
         s == aa_state_busy || s == aa_state_no_answer ||
         s == aa_state_not_existing;
}

}  // namespace

// Takes one key at a time and hands it to the method for the current state. Afterwards the press
// timer is set from the state the key led to.
void attendant::on_dtmf(const str& digit) {
  if (digit.length() != 1) {
    if (log_enabled(log_app, 0))
      log_write(log_app, 0,
                str::format("Attendant: Received unknown DTMF %s", &digit),
                str::null);
    return;
  }
  // The key shows that the caller is still there, so the pending timeout is dropped and the hangup
  // timer starts afresh.
  send_clear_dialog_timeout(call_id);
  start_hangup_timer();
  char k = static_cast<char>(digit[0]);
  // Only the local copy changes; the handlers still see the real state.
  str s = state == aa_state_welcome ? aa_state_ask_extension : state;

  if (is_menu_state(s)) {
    on_menu_key(k);
  } else if (s == aa_state_special) {
    on_special_key(k);
  } else if (s == aa_state_wait_digits) {
    on_wait_digits_key(k);
  } else if (s == aa_state_search_name || s == aa_state_name_not_existing) {
    on_name_key(k);
  } else if (s == aa_state_select_name) {
    if (k < '1' || k > '9') {
      set_state(aa_state_ask_extension);
    } else {
      // Key '1' picks word 0 of the choices. A key beyond the end of the list yields target 0 and
      // is ignored.
      target = choices.word(k - '1', str(" ")).to_int();
      if (target) {
        digits = user_alias_name(target);
        dial_target();
      }
    }
  } else if (attendant_state_is_ringing(s)) {
    // Returning to the menu needs an attendant account. The ringing legs are cancelled first, or
    // the phones would ring on while the caller dials anew.
    if (k == '*' && account) {
      digits = str::null;
      cancel_ringing_legs(call_id);
      set_state(aa_state_ask_extension);
    }
  } else if (s == aa_state_cell_calling) {
    on_cell_menu_key(k);
  } else if (s == aa_state_ask_cb || s == aa_state_ask_cb2) {
    // Key 1 books the callback, 2 leads to the mailbox if the target has one, and '*' goes back to
    // the menu.
    if (k == '1') {
      book_callback();
    } else if (k == '2' && account_mailbox_enabled(target)) {
      to_mailbox(str("deflection"));
    } else if (k == '*' && account) {
      digits = str::null;
      set_state(aa_state_ask_extension);
    }
  } else if (s == aa_state_ask2) {
    if (k == '#') start_screened_call();
  }

  // This reads state and not s, because the key may have changed it. When digits are pending,
  // three seconds of silence act like a '#'; in other states the timer gets a zero time and no
  // key.
  if (state == aa_state_wait_digits ||
      (state == aa_state_search_name && !name_digits.empty()))
    set_press_timer(press_seconds, pound_text);
  else
    set_press_timer(0, str::null);
}

void attendant::on_menu_key(char k) {
  if (is_digit(k) || k == 'F' || k == 'f') {
    stop_prompt();
    // The first key replaces digits, so nothing of an earlier attempt remains.
    digits = str(k, 1);
    act_on_result(evaluate_digits(digits), false);
    return;
  }
  if (!account) return;
  // name_digits also gathers the keys of the special sequence. Starting empty, '*' makes it "*"
  // and returns to the prompt; a '#' after that makes "*#" and opens the special codes.
  name_digits += k;
  if (name_digits == "*#") {
    set_state(aa_state_special);
  } else {
    digits = str::null;
    set_state(aa_state_ask_extension);
  }
}

// Each new key has the whole of digits evaluated again.
void attendant::on_wait_digits_key(char k) {
  if (is_digit(k)) {
    digits += k;
    act_on_result(evaluate_digits(str(k, 1)), false);
  } else if (k == '#') {
    // The '#' is not stored in digits. Passing true makes an undecided result dial anyway: with
    // "12" keyed where three digits are expected, target is 0 and the caller is told the number
    // does not exist.
    act_on_result(evaluate_digits(pound_text), true);
  } else if (k == '*') {
    digits = str::null;
    set_state(aa_state_ask_extension);
  }
}

void attendant::on_name_key(char k) {
  if (is_digit(k)) {
    if (state == aa_state_name_not_existing) name_digits = str::null;
    // Only the first key of a name silences the prompt.
    if (name_digits.empty()) stop_prompt();
    name_digits += k;
    str result = name_search_step();
    // The result "c" covers both one match and none; target tells them apart.
    if (result == "c" && target) {
      digits = user_alias_name(target);
      dial_target();
    } else if (result == "c") {
      name_digits = str::null;
      set_state(aa_state_name_not_existing);
    } else if (result == "s") {
      set_state(aa_state_select_name);
    } else if (state == aa_state_name_not_existing) {
      // The key began a new name: later keys add to it (the prompt was
      // silenced, so no prompt end would move the state on).
      state = aa_state_search_name;
    }
  } else if (k == '*') {
    // The first '*' drops the keys typed so far, and a second one leaves the name search.
    if (name_digits.empty()) {
      digits = str::null;
      set_state(aa_state_ask_extension);
    } else {
      name_digits = str::null;
      set_state(aa_state_search_name);
    }
  } else if (k == '#' && !name_digits.empty()) {
    // A '#' ends the typing early: the current matches are offered even if their names differ or
    // the minimum number of keys is not reached.
    choices =
        join_account_ids(attendant_name_search(config, domain, name_digits));
    set_state(aa_state_select_name);
  }
}

// Keys gather until '#', which is kept in the comparison, so a configured code has to end in '#'
// to be recognised.
void attendant::on_special_key(char k) {
  name_digits += k;
  if (k != '#') return;
  str ip = get_setting(setting_code_ipadr);
  str version = get_setting(setting_code_version);
  str restore = get_setting(setting_code_restore);
  if (!ip.empty() && name_digits == ip) {
    set_state(aa_state_say_ip);
  } else if (!version.empty() && name_digits == version) {
    // The restore code also needs an administrator's extension. From anyone else it is answered
    // like an unknown code.
    set_state(aa_state_say_ver);
  } else if (!restore.empty() && name_digits == restore &&
             call_from_admin(row)) {
    restore_configuration();
  } else {
    name_digits = str::null;
    digits = str::null;
    set_state(aa_state_not_existing);
  }
}

void attendant::restore_configuration() {
  if (!restore_default_configuration()) {
    name_digits = str::null;
    digits = str::null;
    set_state(aa_state_not_existing);
    return;
  }
  // An existing row is not proof enough, since its number may by now stand for another call; the
  // call id is compared as well.
  if (!calls.row_exists(row) || calls.get(row, col_id) != call_id) {
    // The restore restarted the application in place: the call's row is
    // gone, and so is the prompt end that would have rebooted.
    row = 0;
    reboot_system();
    return;
  }
  set_state(aa_state_restore);
}

// Turns the letters from evaluate_digits into actions. The order matters for pound: it is
// consulted only when no letter decided the key, and it then dials what there is instead of
// waiting for more digits.
void attendant::act_on_result(const str& result, bool pound) {
  if (result == "n") {
    name_digits = str::null;
    set_state(aa_state_search_name);
  } else if (result == "c") {
    dial_target();
  } else if (result == "s") {
    set_state(aa_state_select_name);
  } else if (result == "m") {
    to_mailbox(str("unconditional"));
  } else if (result == "r") {
    route_digits();
  } else if (result == "l") {
    set_state(aa_state_ask_extension);
  } else if (pound) {
    dial_target();
  } else {
    set_state(aa_state_wait_digits);
  }
}

// Unless verification is "f", the name is spoken before the transfer. With target 0 there is no
// name to speak, and transfer_to_account reports the missing account.
void attendant::dial_target() {
  if (target && attendant_column(col_verify) != str::f)
    set_state(aa_state_say_name);
  else
    transfer_to_account();
}

void attendant::route_digits() {
  disable_fax_detection();
  int caller = calls.get(row, col_extension).to_int();
  // An outside caller has no extension, so the call is routed on behalf of the attendant's
  // account.
  if (!caller) caller = account;
  int call_row = row;
  // The row is released before routing, and route_call works on the saved number.
  row = 0;
  if (!call_row) return;
  route_call(caller, call_row, make_sip_uri(digits, domain).to_string(),
             str::null);
}

// Outside callers have extension 0 and are refused before any setting is read.
bool call_from_admin(int row) {
  int extension = calls.get(row, col_extension).to_int();
  return extension && is_extension_account(extension) &&
         get_extension_setting(extension, col_admin) == str::t;
}

// Ends the legs that refer to this call, while the caller's own call stays up for the menu that
// follows.
void cancel_ringing_legs(const str& call_id) {
  hangup_referencing_calls(call_id);
}
