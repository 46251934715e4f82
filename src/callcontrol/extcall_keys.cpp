// The external-call service's key input: account number and PIN, the
// number to dial (speed dial, automatic dialling), the callback number and
// the redial sequence during a call.
#include <map>

#include "bus/dialog_timer_messages.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/extcall.h"
#include "callcontrol/extension_settings.h"
#include "callcontrol/feature_entries.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/clock.h"
#include "foundation/constants.h"
#include "foundation/guess_wait.h"
#include "foundation/log.h"
#include "sip/name_addr.h"
#include "sip/status_codes.h"

namespace {

// dial_collected stores this in expected_keys, where the PIN was held before, and keys_redial
// compares the keys of the running call with it.
const str redial_keys("##");
const str key_pound("#");
const str key_star("*");
const str style_nanpa("nanpa");
const str style_row("row");
const str purpose_callback("callback");
const str blank(" ");
// No dialled number, PIN or card number is longer.
constexpr int max_collected = 32;
constexpr int send_input_ms = 5000;
constexpr int callback_delay_ms = 10000;
// A "*" in front of a longer text is no speed-dial code.
constexpr int speed_code_max = 5;
constexpr int wrong_pins_per_call = 3;

void note(int level, const str& text) {
  if (log_enabled(log_app, level)) log_write(log_app, level, text, str::null);
}

bool is_digit(const str& k) { return k[0] >= '0' && k[0] <= '9'; }

// Wrong PINs: per call (its key and row), and per login within the window.
struct call_failures {
  // The count belongs to this calls row: pin_failed starts again from zero when the same key turns
  // up with another row.
  int row = 0;
  int count = 0;
};
std::map<str, call_failures> wrong_in_call;
// Wrong PINs per login, across calls.
guess_waits& login_pin_waits() {
  static guess_waits waits(pin_guess_rule);
  return waits;
}

// Equal logins of different domains are counted apart: login 101 in domain 3 gives "3/101".
str login_key(int domain, const str& login) {
  return str(domain, 1) + "/" + login;
}

void count_login_failure(int domain, const str& login) {
  str k = login_key(domain, login);
  login_pin_waits().failed(k, guess_clock_ms());
  // Compares for equality, so the line is logged when the count reaches the limit and not again
  // for each failure beyond it.
  if (login_pin_waits().failures(k, guess_clock_ms()) !=
      pin_guess_rule.free_failures)
    return;
  if (log_enabled(log_app, 2))
    log_write(log_app, 2,
              str::format("Extcall: Wrong PINs for %s from several tries, its "
                          "PINs wait from now on",
                          &login),
              str::null);
}

// Rows of gone calls leave the per-call counts.
void forget_gone_calls() {
  for (auto it = wrong_in_call.begin(); it != wrong_in_call.end();)
    it =
        calls.find(col_id, it->first) ? std::next(it) : wrong_in_call.erase(it);
}

}  // namespace

void extcall_forget_wrong_pins() {
  wrong_in_call.clear();
  login_pin_waits().clear();
}

// Decides after each digit whether the number is complete. With style "nanpa", 2125551234 goes at
// ten digits, 12125551234 at eleven, 15551234 at eight and 911 at three. Style "row" waits for a
// pause after any digit, and other styles leave sending to the "#" key.
int autodial_decision(const str& digits, const str& style) {
  int n = digits.length();
  if (style == style_row) return autodial_wait;
  if (style != style_nanpa || n == 0) return autodial_more;
  // International numbers have no fixed length, so only a pause can end them. The test stands
  // before the ten-digit rule, which would otherwise cut a longer one short.
  if (digits.left(3) == str("011")) return autodial_wait;
  if (digits[0] == '1') {
    if ((n == 8 && digits.left(4) == str("1555")) || n == 11)
      return autodial_now;
    return autodial_more;
  }
  if (n == 10) return autodial_now;
  if (n == 3 && digits[1] == '1' && digits[2] == '1' && digits[0] > '1')
    return autodial_now;
  return autodial_more;
}

// The row is cleared last because both calls need it; from then on on_dtmf ignores further keys.
void extcall::end_for_callback() {
  call_set_stat_state(row, str::null);
  hangup_call(row, sip_request_terminated, c_request_terminated);
  row = 0;
}

void extcall::schedule_callback(const str& to) {
  // The callback is a call of its own, out of this caller's reach later:
  // a caller known only by its trunk's domain gets none to an outside number.
  if (!find_account(domain, to, false) && !call_may_use_trunk(row, to)) {
    set_state(ex_notallowed);
    return;
  }
  // Account 0 stands for a caller without a login. The account that the call runs under travels
  // separately, as text in the last argument of the booking.
  int callback_account = login.empty() ? 0 : find_account(domain, login, false);
  time_ms due(time_ms_now().value + callback_delay_ms);
  call_features.wakeup_schedule(due, callback_account, purpose_callback, to,
                                str(account, 1));
  end_for_callback();
}

// Clears both wrong-PIN counts, then picks the next step: a calling card with callback enabled
// leads to the choice in ex_cb1, anything else to entering a number. Only a caller with neither
// server nor card has the call booked on the account's extension, which is what
// count_extension_calls counts.
void extcall::accept_caller(bool with_server) {
  wrong_in_call.erase(key);
  login_pin_waits().succeeded(login_key(domain, login));
  int card = card_row();
  if (card && callingcards.get(card, col_callback) == str::t) {
    set_state(ex_cb1);
    return;
  }
  if (!with_server && !card)
    calls.set(row, col_extension, str(account, 1), false, false);
  set_state(ex_numw);
}

// Counts the failure twice: for the login, which slows later tries from any call, and for this
// call. The first and second wrong PIN ask again, the third hangs up the calls that refer to this
// one and moves to ex_disconnected.
void extcall::pin_failed() {
  forget_gone_calls();
  count_login_failure(domain, login);
  call_failures& failures = wrong_in_call[key];
  if (failures.row != row) failures = call_failures{row, 0};
  if (++failures.count >= wrong_pins_per_call) {
    // The reference failures ends with this erase, so nothing below may use it.
    wrong_in_call.erase(key);
    note(4, str::format("Extcall: Third wrong PIN for %s, call ended", &login));
    call_set_stat_state(row, str::null);
    hangup_referencing_calls(key);
    set_state(ex_disconnected);
    return;
  }
  set_state(ex_wrong_pin);
}

// Without a server each digit is looked up at once, and the first digits that name an extension
// account end the entry: with 415 configured, 4 and 1 are only collected and 5 moves on to the
// PIN. With a server the digits go to calling_card_login, on "#" or at the card's fixed length.
void extcall::keys_enter_extension(const str& k, const str& server) {
  if (server.empty()) {
    if (!is_digit(k) || digits.length() >= max_collected) {
      digits.clear();
      set_state(ex_enter_extension);
      return;
    }
    digits += k;
    int named = find_account(domain, digits, false);
    if (named && is_extension_account(named)) {
      login = digits;
      digits.clear();
      expected_keys = get_extension_setting(named, col_mb_pin);
      set_state(ex_enter_pin);
    }
    return;
  }
  if (is_digit(k)) {
    if (digits.length() >= max_collected) {
      digits.clear();
      set_state(ex_enter_extension);
      return;
    }
    digits += k;
    // A numeric num_id is the length of the account number: with 8, the eighth digit logs in
    // without "#".
    str num_id = callingcards.get(card_row(), col_num_id);
    if (num_id.is_number() && num_id.to_int() == digits.length())
      calling_card_login(server, digits);
  } else if (k == key_pound) {
    if (!digits.empty()) calling_card_login(server, digits);
  } else if (k == key_star) {
    digits.clear();
    set_state(ex_enter_extension);
  }
}

void extcall::keys_pin(const str& k, const str& server) {
  // The digits are dropped untested, so "#" adds nothing to the wrong-PIN counts.
  if (k == key_pound) {
    digits.clear();
    set_state(ex_wrong_pin);
    return;
  }
  if (k == key_star || (is_digit(k) && digits.length() >= max_collected)) {
    digits.clear();
    set_state(ex_enter_pin);
    return;
  }
  if (!is_digit(k)) {
    if (server.empty()) set_state(ex_enter_pin);
    return;
  }
  digits += k;
  // Local PINs are tested at the exact length: for a PIN of four digits the fourth key triggers
  // the test. An empty local PIN never completes, since at least one digit is held here.
  bool complete = server.empty() ? digits.length() == expected_keys.length()
                                 : digits.length() >= expected_keys.length();
  if (complete) complete_pin(server);
}

void extcall::complete_pin(const str& server) {
  int64_t wait =
      login_pin_waits().wait_ms(login_key(domain, login), guess_clock_ms());
  if (wait <= 0) {
    test_pin(server);
    return;
  }
  // Parked on a dialog timer: no lock and no media thread waits.
  set_state(ex_pin_wait);
  // The digits stay collected for the test that follows the timer. on_dtmf has no branch for
  // ex_pin_wait, so keys pressed meanwhile change nothing.
  send_set_dialog_timeout(key, str(static_cast<int>(wait), 1),
                          ex_timer_pin_test, str::null);
}

void extcall::test_pin(const str& server) {
  bool right = digits == expected_keys;
  // Emptied after the comparison but before either outcome, so that the next entry does not start
  // with the PIN's digits.
  digits.clear();
  if (right)
    accept_caller(!server.empty());
  else
    pin_failed();
}

void extcall::dial_collected(const str& server) {
  if (digits.empty()) return;
  // "*1234" has five characters and stays a speed-dial code, while "*12345" is dialled as 12345.
  if (digits[0] == '*' && digits.length() > speed_code_max)
    digits = digits.substr(1);
  if (!server.empty()) {
    number = digits;
    calling_card_credit(server, login, digits);
    return;
  }
  number = digits;
  if (login.empty()) login = user_alias_name(account);
  if (digits[0] == '*') {
    str d(domain, 1);
    // The account's own entry wins; the one with an empty user column is tried only when there is
    // none. A code found in neither leaves digits empty and ends in ex_error.
    int entry = adrbook.find3(col_domain, d, col_speed, digits, col_user,
                              str(account, 1));
    if (!entry)
      entry = adrbook.find3(col_domain, d, col_speed, digits, col_user, str());
    digits = entry ? adrbook.get(entry, col_number) : str();
  }
  if (digits.empty()) {
    set_state(ex_error);
    return;
  }
  expected_keys = redial_keys;
  // Copied because digits must be empty before the call starts: keys_redial collects into the same
  // field.
  str to_dial = digits;
  digits.clear();
  dial_number(to_dial, str::null);
}

void extcall::keys_number(const str& k, const str& server) {
  // Any key but a digit cancels the pending automatic send, which carries a "#" of its own and
  // could otherwise follow the caller's.
  if (!is_digit(k)) send_clear_dialog_timeout(key);
  if (k == key_pound) {
    dial_collected(server);
    return;
  }
  if (!is_digit(k)) {
    // As the first key, "*" is kept as the start of a speed-dial code; later in the number it
    // discards the entry.
    if (digits.empty()) {
      digits = k;
    } else {
      digits.clear();
      set_state(ex_num);
    }
    return;
  }
  if (digits.length() >= max_collected) {
    digits.clear();
    set_state(ex_num);
    return;
  }
  digits += k;
  int card = card_row();
  if (!card) return;
  switch (autodial_decision(digits, callingcards.get(card, col_autodial))) {
    // Takes the same path as a "#" from the caller, back through on_dtmf and keys_number into
    // dial_collected.
    case autodial_now: on_dtmf(key_pound); break;
    case autodial_wait:
      send_set_dialog_timeout(key, str(send_input_ms, 1), ex_timer_send_input,
                              key_pound);
      break;
    default: break;
  }
}

void extcall::keys_callback_number(const str& k) {
  if (is_digit(k)) {
    if (digits.length() >= max_collected) {
      digits.clear();
      set_state(ex_cb2);
      return;
    }
    digits += k;
  } else if (k == key_pound) {
    if (!digits.empty()) schedule_callback(digits);
  } else if (k == key_star) {
    digits.clear();
    set_state(ex_cb2);
  }
}

void extcall::keys_redial(const str& k) {
  if (digits.length() < max_collected) digits += k;
  if (expected_keys.empty() || digits != expected_keys) return;
  // Read before the hang-up and set_state can change the state: a connected call returns to
  // ex_numw, a ringing one to ex_num.
  bool was_connected = state == ex_connected;
  call_set_stat_state(row, str::null);
  hangup_referencing_calls(key);
  send_clear_dialog_timeout(key);
  // The same calls row serves the next number, so times and cost of the finished call must not
  // remain in it.
  for (const str* column :
       {&col_start, &col_dw, &col_dr, &col_dt, &col_dh, &col_cost})
    calls.set(row, *column, str::null, false, false);
  call_set_stat_state(row, stat_waiting);
  digits.clear();
  set_state(was_connected ? ex_numw : ex_num);
}

// Hands one key to the handler of the current state. A state without a branch ignores the key, and
// the domain's soap_extcall value, empty or not, selects between local checks and the server.
void extcall::on_dtmf(const str& k) {
  if (!row) return;
  if (k.length() != 1) {
    note(0, str::format("Received unknown DTMF %s", &k));
    return;
  }
  str server = domains.get(domain, col_soap_extcall);
  bool stops = state == ex_enter_extension || state == ex_enter_pin ||
               state == ex_wrong_pin || state == ex_numw || state == ex_num ||
               state == ex_cb2;
  // Only the first key of an entry stops the prompt; later keys find digits already filled.
  if (stops && digits.empty()) stop_prompt();
  if (state == ex_notallowed) {
    if (!is_digit(k)) {
      set_state(ex_notallowed);
      return;
    }
    stop_prompt();
    state = ex_enter_extension;
    digits = k;
  } else if (state == ex_enter_extension) {
    keys_enter_extension(k, server);
  } else if (state == ex_enter_pin || state == ex_wrong_pin) {
    keys_pin(k, server);
  } else if (state == ex_numw || state == ex_num) {
    keys_number(k, server);
  } else if (state == ex_id_not_exist) {
    if (is_digit(k)) {
      stop_prompt();
      digits = k;
    } else {
      digits.clear();
    }
    set_state(ex_enter_extension);
  } else if (state == ex_busy || state == ex_error) {
    // The key that leaves the busy or error state already counts as the first one of the next
    // number.
    digits = k;
    set_state(ex_num);
  } else if (state == ex_cb1) {
    if (k == str("1")) {
      // Choice 1 calls back the number the caller came from, taken from the user part of the From
      // address; choice 2 asks for another.
      schedule_callback(name_addr(calls.get(row, col_from)).get_uri().user());
    } else if (k == str("2")) {
      digits.clear();
      set_state(ex_cb2);
    }
  } else if (state == ex_cb2) {
    keys_callback_number(k);
  } else if (state == ex_connected || state == ex_ringing1 ||
             state == ex_ringing2) {
    keys_redial(k);
  }
}
