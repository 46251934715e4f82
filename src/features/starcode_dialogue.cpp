// The star-code dialogue: the end of each prompt list and the keys.
#include "callcontrol/call_joining.h"
#include "callcontrol/call_service.h"
#include "callcontrol/calls.h"
#include "callcontrol/extension_settings.h"
#include "callcontrol/permission_lists.h"
#include "callcontrol/service_entries.h"
#include "callcontrol/voicemail_entries.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "features/feature_calls.h"
#include "features/pickup.h"
#include "foundation/constants.h"
#include "foundation/log.h"

namespace {

constexpr int longest_entry = 32;

bool one_of(const str& state, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (state == str(n)) return true;
  return false;
}

// The states whose entry names an account and asks again on "#" or "*".
bool asks_for_account(const str& state) {
  return one_of(state, {"cfr1", "cfr2", "cfr6", "ie", "pe", "re"});
}

// The forwarding column of "cfae", "cfbe", "cfne" and their "1" states;
// null for every other state.
const str* forwarding_column(const str& state) {
  str base = state.left(4);
  if (!(state.length() == 4 || (state.length() == 5 && state.right(1) == "1")))
    return nullptr;
  if (base == str("cfae")) return &col_cfa;
  if (base == str("cfbe")) return &col_cfb;
  if (base == str("cfne")) return &col_cfn;
  return nullptr;
}

bool is_redirection_entry(const str& state) {
  return state == str("cfaa") || state == str("cfaa1");
}

void unknown_key(const str& digit) {
  if (log_enabled(log_app, 5))
    log_write(log_app, 5,
              str::format("Starcode: Received unknown DTMF %s", &digit),
              str::null);
}

}  // namespace

bool wakeup_time_complete(const str& digits, bool ended) {
  int n = digits.length();
  if (n != 3 && n != 4) return false;
  char tens = char(digits[n - 2]);
  if (tens < '0' || tens > '5') return false;
  if (n == 3) return ended || !(digits[0] >= '0' && digits[0] <= '2');
  int hour = digits.left(2).to_int();
  return hour >= 0 && hour <= 23;
}

str set_wakeup_time(int account, const str& digits) {
  str text;
  if (digits.length() == 3)
    text = digits.left(1) + ":" + digits.right(2);
  else if (digits.length() == 4)
    text = digits.left(2) + ":" + digits.right(2);
  set_extension_setting(account, col_wakeup, text);
  return text;
}

void starcode_call::on_media_end() {
  if (!row || play_next_file()) return;
  if (one_of(state, {"cfr1", "cfr2", "wkw", "pin", "ie", "pe", "re"}))
    set_state(state);
  else if (state == str("cfr6"))
    set_state(str("cfr2"));
  else if (one_of(state, {"cfae", "cfbe", "cfne", "cfaa"}))
    set_state(state + "1");
  else if (state == str("prerec"))
    set_state(str("record"));
  else if (state == str("wrongpin"))
    set_state(str("pin"));
  else if (state != str("record") && state != str("tap"))
    end_call();
}

// "#": stores an entered target or time, or asks again.
str starcode_call::pound_key() {
  const str* column = forwarding_column(state);
  if (column && state.length() == 5) {
    set_extension_setting(account, *column, ivr_var1);
    voicemail_calls.send_extension_status_email(account);
    return state.left(4) + "2";
  }
  if (state == str("cfaa1"))
    return redirect_to(ivr_var1) ? str("cfae2") : str("not_allowed");
  if (asks_for_account(state)) {
    ivr_var1 = str();
    return state;
  }
  if (state == str("wkw")) {
    if (wakeup_time_complete(ivr_var1, true)) {
      ivr_var1 = set_wakeup_time(account, ivr_var1);
      return str("wkc");
    }
    ivr_var1 = str();
    return state;
  }
  if (state == str("pin")) {
    ivr_var1 = str();
    return str("wrongpin");
  }
  if (state == str("wrongpin")) {
    ivr_var1 = str();
    return str("pin");
  }
  return str();
}

// "*": deletes a recording, cancels a wake-up, clears an entry or, with
// nothing entered, the forwarding or redirection.
str starcode_call::star_key() {
  if (state == str("prerec") || state == str("record")) {
    delete_recording();
    return str("deleted");
  }
  if (asks_for_account(state)) {
    ivr_var1 = str();
    return state;
  }
  if (state == str("wkw")) {
    ivr_var1 = str();
    set_wakeup_time(account, str());
    return str("wko");
  }
  if (state == str("pin") || state == str("wrongpin")) {
    ivr_var1 = str();
    return str("pin");
  }
  const str* column = forwarding_column(state);
  if (column && ivr_var1.empty()) {
    set_extension_setting(account, *column, str());
    voicemail_calls.send_extension_status_email(account);
    return state.left(3) + "d";
  }
  if (is_redirection_entry(state) && ivr_var1.empty())
    return redirect_to(str()) ? str("cfad") : str("not_allowed");
  ivr_var1 = str();
  return str();
}

// A digit of the mailbox PIN that the recording code asks for.
str starcode_call::pin_digit(const str& digit) {
  if (ivr_var1 == digit) stop_prompt();
  str pin = get_extension_setting(account, col_mb_pin);
  if (!pin.empty() && ivr_var1 == pin) {
    str number = ivr_var2;
    start(number, true);
    return str();
  }
  if (ivr_var1.length() < pin.length()) return str();
  ivr_var1 = str();
  return wrong_pin() ? str("unavail") : str("wrongpin");
}

// A digit of the wake-up time.
str starcode_call::wakeup_digit() {
  if (ivr_var1.length() == 1) stop_prompt();
  if (wakeup_time_complete(ivr_var1, false)) {
    ivr_var1 = set_wakeup_time(account, ivr_var1);
    return str("wkc");
  }
  if (ivr_var1.length() == 4) {
    ivr_var1 = str();
    return str("wkw");
  }
  return str();
}

// A digit naming the extension to call by intercom, park on or retrieve
// from.
str starcode_call::account_digit(const str& digit) {
  if (ivr_var1 == digit) stop_prompt();
  int target = find_account(domain, ivr_var1, false);
  if (!target) {
    if (user_alias.select_prefix(col_domain, str(domain, 1), col_name,
                                 ivr_var1))
      return str();
    return str("not_exist");
  }
  if (!is_extension_account(target)) return str();
  if (state == str("ie")) {
    if (!account_in_list(target, account, col_picom)) return str("not_allowed");
    int call_row = row;
    row = 0;  // the attendant owns the call from here
    set_call_extension(call_row, 0, c_type_attendant);
    const service_entries* attendant = find_service_entries(c_type_attendant);
    if (attendant && attendant->dial) attendant->dial(key, ivr_var1);
    return str();
  }
  if (state == str("pe")) {
    int orbit = park_call(account, row, ivr_var1);
    if (!orbit) return str("park_failed");
    ivr_var1 = user_alias_name(orbit);
    return str("park");
  }
  int parked = find_parked_call(account, row, ivr_var1);
  if (!parked) return str("retrieve_failed");
  int call_row = row;
  row = 0;
  pickup_call(call_row, parked);
  return str();
}

str starcode_call::digit_key(const str& digit) {
  if (state == str("cfr1")) return hot_desk_choice();
  if (state == str("cfr2") || state == str("cfr6")) return hot_desk_pin();
  if (one_of(state, {"ie", "pe", "re"})) return account_digit(digit);
  if (state == str("pin")) return pin_digit(digit);
  if (state == str("wrongpin")) {
    stop_prompt();
    ivr_var1 = digit;
    state = str("pin");
    return str();
  }
  if (one_of(state, {"cfae", "cfbe", "cfne", "cfaa"})) {
    state = state + "1";
    stop_prompt();
    return str();
  }
  if (state == str("wkw")) return wakeup_digit();
  return str();
}

void starcode_call::on_dtmf(const str& digit) {
  if (!row) return;
  if (digit.length() != 1) {
    unknown_key(digit);
    return;
  }
  char k = digit.data()[0];
  str next;
  if (k == '#') {
    next = pound_key();
  } else if (k == '*') {
    next = star_key();
  } else if (k >= '0' && k <= '9') {
    if (state == str("prerec") || state == str("record")) return;
    if (ivr_var1.length() >= longest_entry) return;
    ivr_var1 = ivr_var1 + digit;
    next = digit_key(digit);
  } else {
    return;  // "R", "S", "F" (flash, fax tones) are no digits
  }
  if (row && !next.empty()) set_state(next);
}
