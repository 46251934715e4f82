// The star-code dialogue: the end of each prompt list and the keys.
#include "callcontrol/extension_settings.h"
#include "callcontrol/voicemail_entries.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "features/feature_calls.h"
#include "foundation/log.h"

namespace {

constexpr int longest_entry = 32;

bool one_of(const str& state, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (state == str(n)) return true;
  return false;
}

}  // namespace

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

// Keys of a forwarding entry ("cfae", "cfbe", "cfne" and their "1" states):
// digits collect the target, "#" stores it, "*" first clears the digits,
// then the forwarding. The state to enter, empty for none (also for
// the states that are none of them).
str starcode_call::forward_key(const str& digit) {
  str base = state.left(4);
  if (!one_of(base, {"cfae", "cfbe", "cfne"}) ||
      !(state.length() == 4 || state.substr(4) == str("1")))
    return str();
  const str& column = base == str("cfae")   ? col_cfa
                      : base == str("cfbe") ? col_cfb
                                            : col_cfn;
  if (digit == str("#")) {
    if (state.length() == 4) return str();
    set_extension_setting(account, column, ivr_var1);
    voicemail_calls.send_extension_status_email(account);
    return base + "2";
  }
  if (digit == str("*")) {
    if (!ivr_var1.empty()) {
      ivr_var1 = str();
      return str();
    }
    set_extension_setting(account, column, str());
    voicemail_calls.send_extension_status_email(account);
    return base.left(3) + "d";
  }
  if (state.length() == 4) {
    state = base + "1";
    stop_prompt();
  }
  return str();
}

void starcode_call::on_dtmf(const str& digit) {
  if (!row) return;
  if (digit.length() != 1) {
    if (log_enabled(log_app, 5))
      log_write(log_app, 5,
                str::format("Starcode: Received unknown DTMF %s", &digit),
                str::null);
    return;
  }
  char key = digit.data()[0];
  bool is_digit = key >= '0' && key <= '9';
  if (!is_digit && key != '#' && key != '*') {
    if (log_enabled(log_app, 5))
      log_write(log_app, 5,
                str::format("Starcode: Received unknown DTMF %s", &digit),
                str::null);
    return;
  }
  if (is_digit && state != str("prerec") && state != str("record") &&
      ivr_var1.length() < longest_entry)
    ivr_var1 = ivr_var1 + digit;
  str next = forward_key(digit);
  if (!next.empty()) {
    set_state(next);
    return;
  }
  if (!is_digit && one_of(state, {"cfr1", "cfr2", "cfr6", "ie", "pe", "re"})) {
    ivr_var1 = str();
    set_state(state);
  }
}
